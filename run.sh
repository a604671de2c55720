#!/usr/bin/env bash
# Installs what is missing, builds, starts the demo site (unless one already
# answers at the site address) and runs the program against it. The demo site
# this script started is stopped when the program exits.
#   SITE_BASE         site address built into the program (default http://127.0.0.1:8936/)
#   VARNEL_BUILD_DIR  build directory (default build for the demo site's
#                     address, build-site for any other)
#   VARNEL_JOBS       parallel build jobs (default: one per core)
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
source scripts/jobs.sh
source scripts/display.sh

headless=0
[[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]] && headless=1
groups=(build run)
((headless)) && groups+=(headless)
varnel_install_deps "${groups[@]}"

demo_base=http://127.0.0.1:8936/
SITE_BASE=${SITE_BASE:-$demo_base}
# The demo site's build is the tests' too (./test.sh builds it with that
# address); a program for another site is built in a folder of its own, so
# that the tests never find its address.
if [[ $SITE_BASE == "$demo_base" ]]; then
  build=${VARNEL_BUILD_DIR:-build}
else
  build=${VARNEL_BUILD_DIR:-build-site}
fi

# The tests stay configured where ./test.sh has installed what they build
# with, and are left out where not.
tests=ON
[[ -z $(varnel_missing_deps test_build) ]] || tests=OFF
cmake --preset default -B "$build" -DSITE_BASE="$SITE_BASE" -DVARNEL_BUILD_TESTS="$tests"
cmake --build "$build" -j "$(varnel_jobs)" --target varnel varnel-demo-site

site_pid=""
VARNEL_XVFB_PID=""
stop_all() {
  local pid
  for pid in $site_pid $VARNEL_XVFB_PID; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# The demo site serves only a loopback address (127.0.0.1, localhost or
# [::1], each as SITE_BASE names it, so its pages link to that address); any
# other SITE_BASE is a real site.
if [[ $SITE_BASE =~ ^http://(127\.0\.0\.1|localhost|\[::1\])(:([0-9]+))?/$ ]]; then
  named=${BASH_REMATCH[1]}
  host=${named//[\[\]]/}  # ::1 without its brackets, as the demo site and bash take it
  port=${BASH_REMATCH[3]:-80}
  listening() { (: <"/dev/tcp/$host/$port") 2>/dev/null; }
  if listening; then
    echo "A site already answers on $named:$port; using it."
  else
    "$build/bin/varnel-demo-site" --host "$host" --port "$port" &
    site_pid=$!
    for _ in $(seq 100); do
      listening && break
      if ! kill -0 "$site_pid" 2>/dev/null; then
        site_pid=""
        echo "The demo site did not start." >&2
        exit 1
      fi
      sleep 0.1
    done
  fi
else
  echo "SITE_BASE $SITE_BASE is not on this machine; no demo site started."
fi

if ((headless)); then
  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running the program under Xvfb, out of sight."
  varnel_start_xvfb "$build/xvfb.log" -screen 0 1024x768x24
fi
"$build/bin/varnel"
