#!/usr/bin/env bash
# Start-up of the program against a bare Qt window doing the same work with
# the plain libraries (startup_baseline.cpp): time from launch to the first
# ranking list on screen, the resident memory then and after the first trim,
# on the offscreen platform and under Xvfb. Runs of the two sides alternate,
# so a busy machine slows both alike; then both run again with each phase
# timed. Exits non-zero when a ratio is over its bound or a list is empty.
#
# Usage: bench/app/startup.sh [BUILD_DIR]
#   STARTUP_RUNS=N         runs per side and platform (default 9)
#   STARTUP_SPLIT_RUNS=N   runs per side with the phases timed (default 5)
#   STARTUP_PLATFORMS=...  "offscreen xvfb" by default
#   STARTUP_SITE=URL       measure against this site instead of a fresh demo site
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/display.sh
build=${1:-build-bench}
runs=${STARTUP_RUNS:-9}
split_runs=${STARTUP_SPLIT_RUNS:-5}
platforms=${STARTUP_PLATFORMS:-offscreen xvfb}

for exe in varnel-demo-site startup_varnel startup_baseline; do
  [ -x "$build/bin/$exe" ] || { echo "startup.sh: $build/bin/$exe is missing" >&2; exit 1; }
done

work=$(mktemp -d)
site_pid=""
VARNEL_XVFB_PID=""
cleanup() {
  [ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null
  [ -n "$VARNEL_XVFB_PID" ] && kill "$VARNEL_XVFB_PID" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

base=${STARTUP_SITE:-}
if [ -z "$base" ]; then
  "$build/bin/varnel-demo-site" --port 0 >"$work/site" &
  site_pid=$!
  for _ in $(seq 100); do
    grep -q 'listening on' "$work/site" && break
    sleep 0.05
  done
  base=$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$work/site")
  [ -n "$base" ] || { echo "startup.sh: the demo site did not start" >&2; exit 1; }
fi

# One probe run into FILE; the launch time is read just before the exec.
probe_exe() {
  local exe=$1 file=$2
  shift 2
  if ! "$exe" "$base" "$(date +%s%N)" "$@" >"$file" 2>"$file.err"; then
    echo "startup.sh: $exe failed:" >&2
    cat "$file.err" >&2
  fi
}
probe() {
  local exe=$1
  shift
  probe_exe "$build/bin/$exe" "$@"
}

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
for platform in $platforms; do
  out="$work/results/$platform"
  mkdir -p "$out"
  case $platform in
    offscreen) export QT_QPA_PLATFORM=offscreen ;;
    xvfb)
      command -v Xvfb >/dev/null || { echo "startup.sh: Xvfb is missing" >&2; exit 1; }
      varnel_start_xvfb "$work/xvfb.log" -screen 0 1280x1024x24
      export QT_QPA_PLATFORM=xcb
      ;;
    *) echo "startup.sh: unknown platform $platform" >&2; exit 1 ;;
  esac
  echo "startup: $runs + $split_runs runs per side on $platform" >&2
  for i in $(seq "$runs"); do
    # Alternate which side goes first.
    if ((i % 2)); then
      probe startup_varnel "$out/varnel.$i"
      probe startup_baseline "$out/baseline.$i"
    else
      probe startup_baseline "$out/baseline.$i"
      probe startup_varnel "$out/varnel.$i"
    fi
  done
  for i in $(seq "$split_runs"); do
    probe startup_varnel "$out/varnel-split.$i" --split
    probe startup_baseline "$out/baseline-split.$i" --split
    # A first start: a copy of the program in a folder without the skin engine.
    mkdir "$work/first-$platform-$i"
    cp "$build/bin/startup_varnel" "$work/first-$platform-$i/"
    probe_exe "$work/first-$platform-$i/startup_varnel" "$out/varnel-first.$i" --split
  done
  if [ -n "$VARNEL_XVFB_PID" ]; then
    kill "$VARNEL_XVFB_PID" 2>/dev/null
    wait "$VARNEL_XVFB_PID" 2>/dev/null || true
    VARNEL_XVFB_PID=""
  fi
done

echo
echo "Start-up against the baseline, site $base:"
python3 bench/app/startup_report.py "$work/results"
