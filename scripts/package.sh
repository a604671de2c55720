#!/usr/bin/env bash
# Builds the Debian package in Release: build-package/varnel_<version>_<arch>.deb.
# Its dependencies are worked out from the shared libraries (dpkg-shlibdeps).
#   VARNEL_JOBS  parallel build jobs (default: one per core)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/jobs.sh
varnel_install_deps build package

cmake --preset package >/dev/null
cmake --build --preset package -j "$(varnel_jobs)"
cpack --config build-package/CPackConfig.cmake -B build-package >/dev/null
rm -rf build-package/_CPack_Packages
ls build-package/varnel_*.deb
