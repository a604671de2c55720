#!/usr/bin/env bash
# Installs what is missing, builds, starts the demo site and the program.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
varnel_install_deps

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -G Ninja "${launcher[@]}"
cmake --build build -j "$(nproc)"
echo "The program and the demo site come with the next steps."
