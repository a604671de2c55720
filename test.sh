#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once in a normal build,
# once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
source scripts/jobs.sh
varnel_install_deps build run test_build test session

jobs=$(varnel_jobs)

# The presets (CMakePresets.json) hold the build folders, the options and, for
# asan, the sanitizer options the build and the tests run with. The site
# address is the demo site's, whatever an earlier configure of the folder
# left in it: the session tests serve the program the demo site there.
site_base=http://127.0.0.1:8936/
run_suite() {
  local preset=$1
  cmake --preset "$preset" -DSITE_BASE="$site_base" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
}

echo "== tests"
run_suite default

if [ "${VARNEL_SKIP_SANITIZERS:-0}" != 1 ]; then
  echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  run_suite asan
fi
