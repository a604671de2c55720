#!/usr/bin/env bash
# Builds in Release and runs every benchmark, printing each figure beside its
# baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
varnel_install_deps

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)"

out=build-bench/results
rm -rf "$out" && mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
for exe in build-bench/bin/*_bench; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  echo "running $name" >&2
  # The file keeps every repetition, so the report sees an error in any of them.
  "$exe" --benchmark_repetitions=3 --benchmark_display_aggregates_only=true \
    --benchmark_out="$out/$name.json" --benchmark_out_format=json >/dev/null
done

echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
status=0
python3 bench/report.py "$out"/*.json || status=$?
for script in bench/*/startup.sh; do
  [ -x "$script" ] || continue
  "$script" build-bench || status=$?
done
# The windows while a request waits on a stalled site: the program built here.
bench/app/request_wait.sh build-bench build-bench || status=$?
exit $status
