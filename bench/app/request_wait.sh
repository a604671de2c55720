#!/usr/bin/env bash
# While a page request waits on a server that never answers:
#  1. the longest gap between two turns of the event loop (goal: under 50 ms,
#     the median of several probes), beside an idle loop's in the same run
#     (request_wait_probe, offscreen);
#  2. the time from the window manager's close request (WM_DELETE_WINDOW, as a
#     click on the close button sends it) to the exit of the real program, run
#     under Xvfb against a stalled site, beside the same while the program is
#     idle with its page shown.
# Needs Xvfb, xdotool, a C compiler and the X11 headers.
# Usage: bench/app/request_wait.sh [BENCH_BUILD_DIR] [PROGRAM_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
bench=${1:-build-bench}
build=${2:-build}
runs=${WAIT_RUNS:-5}

for tool in Xvfb xdotool cc python3; do
  command -v "$tool" >/dev/null || { echo "request_wait.sh: $tool is missing" >&2; exit 1; }
done
[ -x "$bench/bin/request_wait_probe" ] || { echo "request_wait.sh: $bench/bin/request_wait_probe is missing" >&2; exit 1; }
[ -x "$build/bin/varnel" ] || { echo "request_wait.sh: $build/bin/varnel is missing" >&2; exit 1; }
# The site address compiled into the program: the stalled site listens there.
base=$(sed -n 's/^SITE_BASE:STRING=//p' "$build/CMakeCache.txt")
port=$(echo "$base" | sed -n 's#^http://127\.0\.0\.1:\([0-9]*\)/$#\1#p')
[ -n "$port" ] || { echo "request_wait.sh: the program's site ($base) is not on 127.0.0.1" >&2; exit 1; }

work=$(mktemp -d)
server_pid=
xvfb_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cc -O2 -o "$work/send_wm_delete" bench/app/send_wm_delete.c -lX11

# A display of our own (a plain Xvfb: no window manager, so the close request
# is sent as the window manager would send it).
display=
for n in $(seq 140 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=$n; break; }
done
[ -n "$display" ] || { echo "request_wait.sh: no free display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.out" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
export DISPLAY=":$display"

# Several probes: on a busy machine another program may hold the CPU for a
# while in any one of them; the goal is judged on the median of their longest gaps.
probes=${WAIT_PROBE_RUNS:-5}
echo "== event-loop turns while the first page request waits (offscreen, $probes probes)"
for _ in $(seq "$probes"); do
  QT_QPA_PLATFORM=offscreen "$bench/bin/request_wait_probe" 3000 | tee -a "$work/probe.out"
done
gaps=$(sed -n 's/^request waiting on a stalled server:.*longest \([0-9.]*\) ms$/\1/p' "$work/probe.out")
[ "$(echo "$gaps" | grep -c .)" -eq "$probes" ] || { echo "request_wait.sh: a probe gave no figure" >&2; exit 1; }
longest_gap=$(echo "$gaps" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "longest gap while waiting, median of the probes: $longest_gap ms ($(echo $gaps))"

# One run of the real program: milliseconds from the close request to its exit.
close_to_exit() {
  local mode=$1
  python3 bench/app/stall_server.py "$port" "$mode" 60 >"$work/server.out" &
  server_pid=$!
  for _ in $(seq 100); do grep -q listening "$work/server.out" && break; sleep 0.05; done
  QT_QPA_PLATFORM=xcb "$build/bin/varnel" >"$work/varnel.out" 2>&1 &
  local pid=$! id=
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name '^Varnel' 2>/dev/null | head -1) && [ -n "$id" ] && break
    sleep 0.05
  done
  [ -n "$id" ] || { echo "request_wait.sh: the program's window did not show" >&2; cat "$work/varnel.out" >&2; exit 1; }
  sleep 1  # stalled: the first request is waiting by now; idle: the page is in
  local t0 t1
  t0=$(date +%s%N)
  "$work/send_wm_delete" "$id"
  wait "$pid" || true
  t1=$(date +%s%N)
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
  echo $(((t1 - t0) / 1000)) | awk '{printf "%.1f\n", $1 / 1000}'
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)], a[NR]}'; }

for mode in stall answer; do
  for _ in $(seq "$runs"); do close_to_exit "$mode"; done >"$work/$mode.ms"
done
read -r s_med s_max <<<"$(median <"$work/stall.ms")"
read -r a_med a_max <<<"$(median <"$work/answer.ms")"
echo
echo "== close request to process exit, real program under Xvfb ($runs runs each)"
echo "| program state | median | longest | runs (ms) |"
echo "|---|---|---|---|"
echo "| first request waiting on a stalled site | $s_med ms | $s_max ms | $(tr '\n' ' ' <"$work/stall.ms")|"
echo "| idle, page shown (baseline) | $a_med ms | $a_max ms | $(tr '\n' ' ' <"$work/answer.ms")|"
awk -v s="$s_med" -v a="$a_med" 'BEGIN {printf "ratio stalled / idle: %.2f\n", s / a}'

# The goals: no gap of 50 ms between turns while a request waits, and a closed
# window ends the program within half a second even while a request waits.
status=0
awk -v g="$longest_gap" 'BEGIN {exit !(g < 50)}' ||
  { echo "FAILED: longest gap while waiting $longest_gap ms (median), goal under 50 ms"; status=1; }
awk -v s="$s_med" 'BEGIN {exit !(s < 500)}' ||
  { echo "FAILED: close to exit while waiting $s_med ms (median), goal under 500 ms"; status=1; }
exit $status
