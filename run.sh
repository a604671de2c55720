#!/usr/bin/env bash
# Installs what is missing, builds, starts the demo site (unless one already
# answers at the site address) and runs the program against it. The demo site
# this script started is stopped when the program exits.
#   SITE_BASE         site address built into the program (default http://127.0.0.1:8936/)
#   VARNEL_BUILD_DIR  build directory (default build)
#   VARNEL_JOBS       parallel build jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
varnel_install_deps

SITE_BASE=${SITE_BASE:-http://127.0.0.1:8936/}
build=${VARNEL_BUILD_DIR:-build}
jobs=${VARNEL_JOBS:-$(nproc)}

cmake --preset default -B "$build" -DSITE_BASE="$SITE_BASE"
cmake --build "$build" -j "$jobs" --target varnel varnel-demo-site

site_pid=""
stop_site() {
  if [[ -n $site_pid ]]; then
    kill "$site_pid" 2>/dev/null || true
    wait "$site_pid" 2>/dev/null || true
  fi
}
trap stop_site EXIT
trap 'exit 130' INT TERM

# The demo site serves only a loopback address; any other SITE_BASE is a real site.
if [[ $SITE_BASE =~ ^http://(127\.0\.0\.1|localhost)(:([0-9]+))?/$ ]]; then
  port=${BASH_REMATCH[3]:-80}
  listening() { (: <"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
  if listening; then
    echo "A site already answers on 127.0.0.1:$port; using it."
  else
    "$build/bin/varnel-demo-site" --host 127.0.0.1 --port "$port" &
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

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running the program under xvfb-run, out of sight."
  xvfb-run -a "$build/bin/varnel"
else
  "$build/bin/varnel"
fi
