#!/usr/bin/env bash
# While a page request waits on a server that never answers:
#  1. the longest gap between two turns of the event loop (goal: under 5 ms of
#     the thread's CPU time, the median of several probes; the wall time is
#     shown beside, and on a busy machine holds other programs' turns), beside
#     an idle loop's in the same run (request_wait_probe, offscreen);
#  2. the time from the window manager's close request (WM_DELETE_WINDOW, as a
#     click on the close button sends it) to the window gone (goal: under
#     100 ms) and to the exit of the real program, run under Xvfb against a
#     stalled site, beside the same while the program is idle with its page
#     shown;
#  3. the time from Escape in the search window, while its search waits on a
#     site that never answers, to the window gone (goal: under 100 ms);
#  4. the CPU the program uses over 30 s, the 3-second trim included: idle with
#     its page shown, and with the search window open, opened by a click made
#     while the first page loaded (goal: under 0.5 % each);
#  5. the time from a click on "下一页", made while the first page waits on a
#     site that never answers, to "上一页" drawn enabled (goal: under 20 ms).
# Each step waits for what the site sees (the request came, the page was
# answered), not for a fixed time, where it can. Where a private network
# namespace can be made, it all runs in one, so the site listens on the
# program's own address whatever else runs on the machine.
# Needs Xvfb and xdotool; the probe and the three X helpers (send_wm_delete,
# escape_until_gone, click_until_changed) come from the benchmark build.
# Usage: bench/app/request_wait.sh [BENCH_BUILD_DIR] [PROGRAM_BUILD_DIR]
#   WAIT_RUNS=N         close, Escape and click runs each (default 5)
#   WAIT_PROBE_RUNS=N   offscreen probes (default 5)
#   WAIT_CPU_RUNS=N     CPU runs per state (default 1)
#   WAIT_CPU_SECONDS=S  how long each CPU run counts (default 30)
set -euo pipefail
cd "$(dirname "$0")/../.."
bench=${1:-build-bench}
build=${2:-build}

if [ "${VARNEL_WAIT_INSIDE:-}" != 1 ] && command -v unshare >/dev/null && command -v ip >/dev/null; then
  if ((EUID == 0)); then ns=(unshare --net); else ns=(unshare --map-root-user --net); fi
  if "${ns[@]}" true 2>/dev/null; then
    VARNEL_WAIT_INSIDE=1 exec "${ns[@]}" bash "$0" "$bench" "$build"
  fi
fi
[ "${VARNEL_WAIT_INSIDE:-}" = 1 ] && ip link set lo up
runs=${WAIT_RUNS:-5}

for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "request_wait.sh: $tool is missing" >&2; exit 1; }
done
for exe in "$bench/bin/request_wait_probe" "$bench/bin/send_wm_delete" "$bench/bin/escape_until_gone" \
  "$bench/bin/click_until_changed" "$build/bin/varnel"; do
  [ -x "$exe" ] || { echo "request_wait.sh: $exe is missing" >&2; exit 1; }
done
# The site address compiled into the program, as its build wrote it: the
# stalled site listens there.
[ -r "$build/site_base.txt" ] || { echo "request_wait.sh: $build/site_base.txt is missing" >&2; exit 1; }
base=$(<"$build/site_base.txt")
port=$(echo "$base" | sed -n 's#^http://127\.0\.0\.1:\([0-9]*\)/$#\1#p')
[ -n "$port" ] || { echo "request_wait.sh: the program's site ($base) is not on 127.0.0.1" >&2; exit 1; }

work=$(mktemp -d)
server_pid=
VARNEL_XVFB_PID=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$VARNEL_XVFB_PID" ] && kill "$VARNEL_XVFB_PID" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
send_wm_delete=$bench/bin/send_wm_delete
escape_until_gone=$bench/bin/escape_until_gone
click_until_changed=$bench/bin/click_until_changed

# A display of our own (a plain Xvfb: no window manager, so the close request
# is sent as the window manager would send it).
source scripts/display.sh
varnel_start_xvfb "$work/xvfb.out" -screen 0 1024x768x24

# Several probes: on a busy machine another program may hold the CPU for a
# while in any one of them; the goal is judged on the median of their longest gaps.
probes=${WAIT_PROBE_RUNS:-5}
echo "== event-loop turns while the first page request waits (offscreen, $probes probes)"
for _ in $(seq "$probes"); do
  QT_QPA_PLATFORM=offscreen "$bench/bin/request_wait_probe" 3000 | tee -a "$work/probe.out"
done
gaps=$(sed -n 's/^request waiting on a stalled server:.*longest in CPU time \([0-9.]*\) ms$/\1/p' "$work/probe.out")
walls=$(sed -n 's/^request waiting on a stalled server:.*, longest \([0-9.]*\) ms, .*$/\1/p' "$work/probe.out")
[ "$(echo "$gaps" | grep -c .)" -eq "$probes" ] || { echo "request_wait.sh: a probe gave no figure" >&2; exit 1; }
longest_gap=$(echo "$gaps" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
longest_wall=$(echo "$walls" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "longest gap while waiting, median of the probes: $longest_gap ms of CPU time ($(echo $gaps)); wall time $longest_wall ms ($(echo $walls))"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)], a[NR]}'; }

# Waits (10 s at most) until the site has printed a line matching PATTERN.
site_said() {
  for _ in $(seq 200); do
    grep -q "$1" "$work/server.out" && return 0
    sleep 0.05
  done
  echo "request_wait.sh: the site never saw \"$1\"" >&2
  return 1
}

# Starts the real program against the site in MODE; sets pid and main (its window).
pid=
main=
start_program() {
  python3 bench/app/stall_server.py "$port" "$1" 120 >"$work/server.out" &
  server_pid=$!
  site_said listening
  QT_QPA_PLATFORM=xcb "$build/bin/varnel" >"$work/varnel.out" 2>&1 &
  pid=$!
  main=$(window_named '^Varnel小说阅读')
  [ -n "$main" ] || { echo "request_wait.sh: the program's window did not show" >&2; cat "$work/varnel.out" >&2; exit 1; }
}
stop_program() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}
# The id of the visible window whose title matches, within 10 s; "" if none.
window_named() {
  local id=
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$id" ] && break
    sleep 0.05
  done
  echo "$id"
}
# "搜索小说" in the main window, as the user clicks it.
click_search_button() { xdotool mousemove --window "$main" 49 357 click 1; }

# One run of the real program: milliseconds from the close request to its
# window gone, and to its exit.
close_to_exit() {
  start_program "$1"
  if [ "$1" = stall ]; then
    site_said '^request GET'
  else
    site_said '^answered GET'
    sleep 0.3  # the page is listed and painted
  fi
  local t0 t1 gone
  t0=$(date +%s%N)
  # A window still there after 10 s counts as 10 s.
  gone=$("$send_wm_delete" "$main") || gone=10000
  wait "$pid" || true
  t1=$(date +%s%N)
  stop_program
  echo "$gone $(((t1 - t0) / 1000))" | awk '{printf "%s %.1f\n", $1, $2 / 1000}'
}

# One run: milliseconds from Escape in the search window, whose search waits
# on a site that never answers, to the window gone.
escape_to_gone() {
  start_program stall-search
  site_said '^answered GET'
  click_search_button
  local search
  search=$(window_named '^Varnel小说搜索')
  [ -n "$search" ] || { echo "request_wait.sh: the search window did not show" >&2; exit 1; }
  sleep 0.3  # the window has taken the keyboard
  xdotool key --window "$search" Return  # searches; the site never answers
  site_said '^request POST'
  # A window still there after 10 s counts as 10 s.
  "$escape_until_gone" "$search" || echo 10000
  stop_program
}

# One run: milliseconds from a click on "下一页", made while the first page
# waits on a site that never answers, to "上一页" drawn enabled: the click
# moves the counters and the button at once, whatever loads.
click_to_enabled() {
  start_program stall
  site_said '^request GET'
  sleep 0.3  # the window is drawn
  # "下一页" at (336, 340) and "上一页" at (237, 341) in the client area, 80 x 32 each.
  "$click_until_changed" "$main" 376 356 237 341 80 32 || echo 10000
  stop_program
}

cpu_seconds=${WAIT_CPU_SECONDS:-30}
# The CPU share the program has taken over the next cpu_seconds, in percent.
cpu_share() {
  local tick before after
  tick=$(getconf CLK_TCK)
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$cpu_seconds"
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  awk -v b="$before" -v a="$after" -v t="$tick" -v s="$cpu_seconds" \
    'BEGIN {printf "%.2f\n", (a - b) / t / s * 100}'
}

# One run: the CPU share of the program idle with its first page shown.
cpu_idle() {
  start_program answer
  site_said '^answered GET'
  sleep 0.5  # the page is listed and painted
  cpu_share
  stop_program
}

# One run: the CPU share with the search window open, opened by a click made
# while the first page (1.5 s) loaded.
cpu_with_search_open() {
  start_program slow
  click_search_button
  local search
  search=$(window_named '^Varnel小说搜索')
  [ -n "$search" ] || { echo "request_wait.sh: the search window did not show" >&2; exit 1; }
  site_said '^answered GET'
  sleep 0.5  # the page is listed beneath the search window
  cpu_share
  stop_program
}

for mode in stall answer; do
  for _ in $(seq "$runs"); do close_to_exit "$mode"; done >"$work/$mode.runs"
  cut -d' ' -f1 "$work/$mode.runs" >"$work/$mode.gone"
  cut -d' ' -f2 "$work/$mode.runs" >"$work/$mode.exit"
done
read -r s_med s_max <<<"$(median <"$work/stall.gone")"
read -r a_med a_max <<<"$(median <"$work/answer.gone")"
read -r sx_med sx_max <<<"$(median <"$work/stall.exit")"
read -r ax_med ax_max <<<"$(median <"$work/answer.exit")"
echo
echo "== close request to the window gone and to process exit, real program under Xvfb ($runs runs each)"
echo "| program state, to what | median | longest | runs (ms) |"
echo "|---|---|---|---|"
echo "| first request waiting on a stalled site, window gone | $s_med ms | $s_max ms | $(tr '\n' ' ' <"$work/stall.gone")|"
echo "| idle, page shown (baseline), window gone | $a_med ms | $a_max ms | $(tr '\n' ' ' <"$work/answer.gone")|"
echo "| first request waiting on a stalled site, process exit | $sx_med ms | $sx_max ms | $(tr '\n' ' ' <"$work/stall.exit")|"
echo "| idle, page shown (baseline), process exit | $ax_med ms | $ax_max ms | $(tr '\n' ' ' <"$work/answer.exit")|"
awk -v s="$sx_med" -v a="$ax_med" 'BEGIN {printf "process exit, ratio stalled / idle: %.2f\n", s / a}'

for _ in $(seq "$runs"); do escape_to_gone; done >"$work/escape.ms"
for _ in $(seq "$runs"); do click_to_enabled; done >"$work/click.ms"
cpu_runs=${WAIT_CPU_RUNS:-1}
for _ in $(seq "$cpu_runs"); do cpu_idle; done >"$work/cpu-idle.pct"
for _ in $(seq "$cpu_runs"); do cpu_with_search_open; done >"$work/cpu-search.pct"
read -r e_med e_max <<<"$(median <"$work/escape.ms")"
read -r k_med k_max <<<"$(median <"$work/click.ms")"
read -r i_med i_max <<<"$(median <"$work/cpu-idle.pct")"
read -r c_med c_max <<<"$(median <"$work/cpu-search.pct")"
echo
echo "== Escape in the search window, a click during a load, and an idle program's CPU, real program under Xvfb"
echo "| what | median | largest | runs |"
echo "|---|---|---|---|"
echo "| Escape to window gone, its search waiting on a stalled site (ms) | $e_med | $e_max | $(tr '\n' ' ' <"$work/escape.ms")|"
echo "| click on 下一页 to 上一页 drawn enabled, the first page waiting on a stalled site (ms) | $k_med | $k_max | $(tr '\n' ' ' <"$work/click.ms")|"
echo "| CPU over $cpu_seconds s, idle with its page shown (%) | $i_med | $i_max | $(tr '\n' ' ' <"$work/cpu-idle.pct")|"
echo "| CPU over $cpu_seconds s, search window opened by a click during the first load (%) | $c_med | $c_max | $(tr '\n' ' ' <"$work/cpu-search.pct")|"

# The goals: no gap of 5 ms between turns while a request waits; a close
# request takes the main window, and Escape the search window, away within
# 100 ms even while a request waits; a click during a load shows its button
# state within 20 ms; an idle program, the search window open or not, takes
# under half a percent of a CPU.
status=0
awk -v g="$longest_gap" 'BEGIN {exit !(g < 5)}' ||
  { echo "FAILED: longest gap while waiting $longest_gap ms of CPU time (median), goal under 5 ms"; status=1; }
awk -v s="$s_med" 'BEGIN {exit !(s < 100)}' ||
  { echo "FAILED: close to window gone while waiting $s_med ms (median), goal under 100 ms"; status=1; }
awk -v e="$e_med" 'BEGIN {exit !(e < 100)}' ||
  { echo "FAILED: Escape to window gone $e_med ms (median), goal under 100 ms"; status=1; }
awk -v k="$k_med" 'BEGIN {exit !(k < 20)}' ||
  { echo "FAILED: click during a load to its button state $k_med ms (median), goal under 20 ms"; status=1; }
awk -v c="$i_med" 'BEGIN {exit !(c < 0.5)}' ||
  { echo "FAILED: CPU of the idle program $i_med % (median), goal under 0.5 %"; status=1; }
awk -v c="$c_med" 'BEGIN {exit !(c < 0.5)}' ||
  { echo "FAILED: CPU with the search window open $c_med % (median), goal under 0.5 %"; status=1; }
exit $status
