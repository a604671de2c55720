#!/usr/bin/env bash
# Builds the Debian package in Release: build-package/varnel_<version>_<arch>.deb.
# Its dependencies are worked out from the shared libraries (dpkg-shlibdeps).
#   VARNEL_JOBS  parallel build jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
varnel_install_deps

cmake --preset package >/dev/null
cmake --build --preset package -j "${VARNEL_JOBS:-$(nproc)}"
cpack --config build-package/CPackConfig.cmake -B build-package >/dev/null
rm -rf build-package/_CPack_Packages
ls build-package/varnel_*.deb
