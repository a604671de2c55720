#!/usr/bin/env bash
# An X display of the script's own: Xvfb takes a display number that is free
# when it starts (-displayfd), so runs side by side never meet on one.
set -euo pipefail

# varnel_start_xvfb LOG [XVFB_OPTION...]: starts Xvfb (output to LOG) and,
# once it takes connections, exports DISPLAY and sets VARNEL_XVFB_PID; the
# caller stops it. Fails when Xvfb exits or names no display within 30 s.
varnel_start_xvfb() {
  local log=$1
  shift
  local fifo number=""
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/varnel-display.XXXXXX")
  mkfifo -m 600 "$fifo"
  Xvfb -displayfd 3 -nolisten tcp "$@" 3>"$fifo" >"$log" 2>&1 &
  VARNEL_XVFB_PID=$!
  # Xvfb writes the number when it takes connections; an Xvfb that fails
  # closes the pipe first, and read sees its end.
  read -r -t 30 number <"$fifo" || true
  rm -f "$fifo"
  if [[ ! $number =~ ^[0-9]+$ ]]; then
    kill "$VARNEL_XVFB_PID" 2>/dev/null || true
    wait "$VARNEL_XVFB_PID" 2>/dev/null || true
    VARNEL_XVFB_PID=""
    echo "Xvfb did not start; see $log" >&2
    return 1
  fi
  export DISPLAY=":$number"
}
