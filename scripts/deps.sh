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
  man-db
  # The session tests (tests/a11y): the accessibility bus and a screen
  # reader's Python bindings, a session bus, weston's headless Wayland
  # compositor and Qt's Wayland platform.
  at-spi2-core python3-pyatspi dbus-daemon dbus-bin weston qt6-wayland
)
# On top, for scripts/package-test.sh: the Debian package checker.
VARNEL_PACKAGE_TEST_PACKAGES=(lintian)

# varnel_install_deps [PACKAGE...]: the packages named, by default VARNEL_PACKAGES.
varnel_install_deps() {
  local missing=()
  local pkg
  (($#)) || set -- "${VARNEL_PACKAGES[@]}"
  for pkg in "$@"; do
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
