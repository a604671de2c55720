#!/usr/bin/env bash
# Time from launch to the first ranking list on screen, and the resident memory
# then, for the program and for a bare Qt window with one list view, each
# started the same way against the demo site. Usage: bench/app/startup.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
runs=${STARTUP_RUNS:-5}
export QT_QPA_PLATFORM=offscreen

for exe in varnel-demo-site startup_varnel startup_minimal; do
  [ -x "$build/bin/$exe" ] || { echo "startup.sh: $build/bin/$exe is missing" >&2; exit 1; }
done

site_out=$(mktemp)
"$build/bin/varnel-demo-site" --port 0 >"$site_out" &
site_pid=$!
trap 'kill "$site_pid" 2>/dev/null; rm -f "$site_out"' EXIT
for _ in $(seq 100); do
  grep -q 'listening on' "$site_out" && break
  sleep 0.05
done
base=$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$site_out")
[ -n "$base" ] || { echo "startup.sh: the demo site did not start" >&2; exit 1; }

# Median of the runs for one probe: "elapsed_ms vmrss_kb rows".
probe() {
  local exe=$1
  for _ in $(seq "$runs"); do
    "$build/bin/$exe" "$base" "$(date +%s%N)" 2>/dev/null |
      awk '/elapsed_ms/ {e=$2} /vmrss_kb/ {m=$2} /rows/ {r=$2} END {print e, m, r}'
  done | sort -n | awk '{a[NR]=$0} END {print a[int((NR+1)/2)]}'
}

read -r v_ms v_kb v_rows <<<"$(probe startup_varnel)"
read -r b_ms b_kb _ <<<"$(probe startup_minimal)"
echo
echo "| start-up (median of $runs) | varnel | bare window | ratio |"
echo "|---|---|---|---|"
awk -v a="$v_ms" -v b="$b_ms" 'BEGIN {printf "| time to first list shown | %.1f ms | %.1f ms | %.2f |\n", a, b, a / b}'
awk -v a="$v_kb" -v b="$b_kb" 'BEGIN {printf "| VmRSS then | %.1f MiB | %.1f MiB | %.2f |\n", a / 1024, b / 1024, a / b}'
echo "(rows in the first list: $v_rows)"
