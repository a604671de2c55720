#!/usr/bin/env bash
# Runs a command in a desktop session of its own, the way a screen reader's
# user has one: a private network (so the site address built into the program,
# on 127.0.0.1, belongs to this run alone), a display (Xvfb, or weston's
# headless Wayland compositor), a D-Bus session bus, and the accessibility bus
# that at-spi2-core starts on it.
#
#   session.sh x11|wayland OUT_DIR COMMAND [ARG...]
#
# The command finds DISPLAY or WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS and
# XDG_RUNTIME_DIR set, and OUT_DIR for what it leaves to look at. Exits with
# the command's status, or 77 (skipped) when the machine lacks what a session
# needs; scripts/deps.sh installs all of it.
set -euo pipefail

mode=$1
out=$2
shift 2

skip() {
    echo "SKIPPED: $*"
    exit 77
}

if [[ ${VARNEL_SESSION_INSIDE:-} != 1 ]]; then
    for tool in dbus-daemon dbus-send ip unshare xdotool; do
        command -v "$tool" >/dev/null || skip "$tool is missing"
    done
    [[ -x /usr/libexec/at-spi-bus-launcher ]] || skip "at-spi2-core is missing"
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is missing"
    case $mode in
        x11) command -v Xvfb >/dev/null || skip "Xvfb is missing" ;;
        wayland) command -v weston >/dev/null || skip "weston is missing" ;;
        *) echo "session.sh: unknown mode $mode" >&2 && exit 2 ;;
    esac
    # A network of its own: as root a plain one, otherwise inside a user
    # namespace where the caller counts as root.
    if ((EUID == 0)); then ns=(unshare --net); else ns=(unshare --map-root-user --net); fi
    "${ns[@]}" true 2>/dev/null || skip "no private network namespace can be made here"
    mkdir -p "$out"
    VARNEL_SESSION_INSIDE=1 exec "${ns[@]}" bash "$0" "$mode" "$out" "$@"
fi

ip link set lo up
source "$(dirname "$0")/../../scripts/display.sh"
runtime=$(mktemp -d /tmp/varnel-session.XXXXXX)
chmod 700 "$runtime"
pids=()
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$runtime"
}
trap cleanup EXIT

# Waits up to 10 s for a command to succeed.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 200); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    echo "session.sh: $what did not come up; logs in $out" >&2
    exit 1
}

unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS SESSION_MANAGER
export XDG_RUNTIME_DIR=$runtime

case $mode in
    x11)
        # -noreset: a server that resets as its last client leaves refuses the
        # next one meanwhile.
        varnel_start_xvfb "$out/display.log" -screen 0 1024x768x24 -noreset
        pids+=("$VARNEL_XVFB_PID")
        ;;
    wayland)
        # --use-pixman draws the output in memory (by default nothing is drawn);
        # --debug lets weston-screenshooter take pictures of it. Without the
        # shell's animations a window is drawn whole from its first frame, not
        # faded in over the background.
        printf '[shell]\nanimation=none\nclose-animation=none\nstartup-animation=none\nfocus-animation=none\n' \
            >"$out/weston.ini"
        weston --backend=headless-backend.so --socket=wayland-varnel --idle-time=0 \
            --config="$out/weston.ini" --width=1024 --height=768 --use-pixman --debug \
            >"$out/display.log" 2>&1 &
        pids+=($!)
        wait_for "weston" test -S "$runtime/wayland-varnel"
        export WAYLAND_DISPLAY=wayland-varnel
        ;;
esac

dbus-daemon --session --nofork --nopidfile --address="unix:path=$runtime/bus" \
    --print-address=3 3>"$runtime/bus.address" >"$out/dbus.log" 2>&1 &
pids+=($!)
wait_for "the session bus" test -s "$runtime/bus.address"
DBUS_SESSION_BUS_ADDRESS=$(head -1 "$runtime/bus.address")
export DBUS_SESSION_BUS_ADDRESS

# The accessibility bus, started before anyone asks for it, so the session
# bus never starts a second one.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$out/atspi.log" 2>&1 &
pids+=($!)
has_owner() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}
wait_for "the accessibility bus" has_owner org.a11y.Bus

status=0
"$@" || status=$?
exit $status
