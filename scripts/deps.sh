#!/usr/bin/env bash
# The Debian packages each purpose needs, and varnel_install_deps, which
# installs the groups a script names, only those packages that are missing.
# Sourced by the scripts; each names every group it needs, so it runs on a
# fresh Debian 12 machine whatever ran before it.
set -euo pipefail

# Compiling the program, the demo site and varnel-cli.
VARNEL_DEPS_build=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcurl4-openssl-dev zlib1g-dev libicu-dev libre2-dev liblzma-dev libcpp-httplib-dev
)
# Running the program: a CJK font (without one the lists show boxes), Qt's
# Wayland platform for a Wayland desktop, and Qt's own texts in Chinese (the
# message box's button, the keyword box's menu; the widget tests check them).
VARNEL_DEPS_run=(fonts-wqy-microhei qt6-wayland qt6-translations-l10n)
# Running it without a display: a server of its own (scripts/display.sh), and
# xauth, without which xvfb-run does not start.
VARNEL_DEPS_headless=(xvfb xauth)
# Compiling the tests.
VARNEL_DEPS_test_build=(libgtest-dev libgmock-dev googletest libssl-dev)
# What the tests run: the certificate tool and curl of the documented
# examples, the icon renderer, the validators of the desktop files, and for the
# install tree file(1), man and the changelog reader (dpkg-dev).
VARNEL_DEPS_test=(
  openssl curl python3 librsvg2-bin desktop-file-utils appstream file man-db dpkg-dev
)
# The session tests (tests/a11y): a private network, Xvfb and weston's headless
# Wayland compositor, a session bus, the accessibility bus and a screen
# reader's Python bindings, xdotool and imagemagick to look at the screen.
VARNEL_DEPS_session=(
  iproute2 xvfb xdotool imagemagick dbus-daemon dbus-bin
  at-spi2-core python3-pyatspi weston qt6-wayland
)
# The benchmarks: Google Benchmark, the test servers they share with the
# tests, and for bench/app the X helpers (one clicks through XTest), Xvfb,
# xdotool and a private network.
VARNEL_DEPS_bench=(
  libbenchmark-dev libssl-dev python3 libx11-dev libxtst-dev xvfb xdotool iproute2
)
# The libFuzzer targets (fuzz.sh).
VARNEL_DEPS_fuzz=(clang libclang-rt-dev)
# scripts/lint.sh: the two tools, and what configuring the benchmarks and the
# fuzz targets needs, for their compile commands.
VARNEL_DEPS_lint=(
  clang-tidy clang-format python3 libbenchmark-dev libx11-dev libxtst-dev clang libclang-rt-dev
)
# The Debian package (scripts/package.sh): the icons, dpkg-shlibdeps and the
# file(1) it reads the libraries with.
VARNEL_DEPS_package=(librsvg2-bin dpkg-dev file)
# scripts/package-test.sh: lintian, the validators, and running the installed
# program under Xvfb in a private network, looked at with xdotool and imagemagick;
# the package's recommended Qt translations, there before the system is looked
# at, so the purge is measured against a system that had them.
VARNEL_DEPS_package_test=(
  lintian desktop-file-utils appstream man-db iproute2 xvfb xdotool imagemagick
  qt6-translations-l10n
)

# varnel_deps GROUP...: the packages of the groups, one a line.
varnel_deps() {
  local group
  for group in "$@"; do
    local -n packages="VARNEL_DEPS_$group"
    printf '%s\n' "${packages[@]}"
    unset -n packages
  done
}

# varnel_missing_deps GROUP...: those packages of the groups not installed.
varnel_missing_deps() {
  local pkg
  for pkg in $(varnel_deps "$@" | sort -u); do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
  done
}

# varnel_install_deps GROUP...: installs what the groups need and is missing.
varnel_install_deps() {
  local missing
  mapfile -t missing < <(varnel_missing_deps "$@")
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
