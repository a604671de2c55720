#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz and runs each for a
# bounded time on a scratch copy of its seed corpus (the committed corpus does
# not grow), with fuzz/<surface>.dict as its dictionary when there is one.
# Usage: ./fuzz.sh [seconds-per-target] [surface...]
# Exits non-zero when any target crashed; crash inputs stay in
# build-fuzz/artifacts/<surface>/.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
seconds="${1:-60}"
shift || true
build="$root/build-fuzz"

# shellcheck source=scripts/deps.sh
source "$root/scripts/deps.sh"
# shellcheck source=scripts/jobs.sh
source "$root/scripts/jobs.sh"
varnel_install_deps build fuzz

# The fuzz preset builds into build-fuzz with clang.
(cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$(varnel_jobs)")

surfaces=("$@")
if ((${#surfaces[@]} == 0)); then
  for dir in "$root"/fuzz/corpus/*/; do surfaces+=("$(basename "$dir")"); done
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0
summary=()
for surface in "${surfaces[@]}"; do
  target="$build/bin/fuzz_$surface"
  [ -x "$target" ] || { echo "no target fuzz_$surface" >&2; exit 2; }
  work="$scratch/$surface"
  artifacts="$build/artifacts/$surface"
  mkdir -p "$work/corpus" "$artifacts"
  cp -r "$root/fuzz/corpus/$surface/." "$work/corpus/"
  # A dictionary beside the seeds gives the mutations whole tokens to insert.
  dict=()
  [ -f "$root/fuzz/$surface.dict" ] && dict=("-dict=$root/fuzz/$surface.dict")
  echo "== fuzz_$surface: ${seconds}s"
  rc=0
  # With -jobs the run's output goes to fuzz-0.log in the working folder.
  (cd "$work" && ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
    "$target" "$work/corpus" "${dict[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -workers=1 -jobs=1 -print_final_stats=1 -artifact_prefix="$artifacts/") >"$work/driver.log" 2>&1 || rc=$?
  log="$work/fuzz-0.log"
  [ -f "$log" ] || log="$work/driver.log"
  cp "$log" "$build/fuzz_$surface.log"
  runs="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -n1 | grep -o '[0-9]*$' || true)"
  [ -n "$runs" ] || runs="$(grep -o '^#[0-9]*' "$log" | tail -n1 | tr -d '#' || true)"
  if ((rc != 0)) || grep -qE '^==[0-9]+==ERROR|^SUMMARY: |deadly signal|invariant broken' "$log"; then
    failed=1
    result="CRASHED (see build-fuzz/fuzz_$surface.log, artifacts in build-fuzz/artifacts/$surface/)"
    tail -n 40 "$log"
  else
    result="no crash"
  fi
  summary+=("fuzz_$surface: ${runs:-0} executions, $result")
done

echo
echo "== summary (${seconds}s per target)"
printf '%s\n' "${summary[@]}"
exit "$failed"
