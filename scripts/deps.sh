#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the program need,
# only when some are missing. Sourced by run.sh and test.sh.
set -euo pipefail

VARNEL_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcurl4-openssl-dev libicu-dev libre2-dev liblzma-dev libcpp-httplib-dev libssl-dev openssl
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-dev clang-format clang-tidy
  xvfb xauth imagemagick fonts-wqy-microhei
  curl python3
  librsvg2-bin desktop-file-utils appstream dpkg-dev file iproute2 xdotool libx11-dev
)

varnel_install_deps() {
  local missing=()
  local pkg
  for pkg in "${VARNEL_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
