#!/usr/bin/env bash
# Builds in Release and runs every benchmark, printing each figure beside its
# baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
source scripts/jobs.sh
varnel_install_deps build run bench

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(varnel_jobs)"

out=build-bench/results
rm -rf "$out" && mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
# Each benchmark program runs in several processes, the programs taking turns,
# and each process interleaves the repetitions of all its benchmarks at
# random: the same code runs up to two times slower in one process or one
# second than in the next. The report judges each pair by the fastest
# repetition of each side over all the processes (bench/report.py).
processes=${BENCH_PROCESSES:-5}
repetitions=${BENCH_REPETITIONS:-5}
for round in $(seq "$processes"); do
  for exe in build-bench/bin/*_bench; do
    [ -x "$exe" ] || continue
    name=$(basename "$exe")
    echo "running $name ($round of $processes)" >&2
    # The file keeps every repetition, so the report sees an error in any of them.
    "$exe" --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
      --benchmark_min_time=0.1 --benchmark_display_aggregates_only=true \
      --benchmark_out="$out/$name.$round.json" --benchmark_out_format=json >/dev/null
  done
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
# The longest pause while the windows load a hostile page, and its memory.
echo
python3 bench/app/page_pause.py build-bench || status=$?
exit $status
