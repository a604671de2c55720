#!/usr/bin/env bash
# The Debian package as a user meets it: checks it with lintian, installs it
# with apt, starts the installed program from its menu entry under Xvfb as an
# ordinary user against the installed demo site, checks that it wears its skin
# and shows rows, then purges the package and checks that nothing is left
# behind.
#
#   scripts/package-test.sh [PACKAGE.deb]
#
# Without an argument it builds the package first (scripts/package.sh). Runs
# as root (apt, a test user, a private network): the program and the demo site
# run in a network namespace of their own, so the site address built into the
# package (127.0.0.1:8936) is theirs alone. Pictures and logs go to
# build-package/package-test/.
set -euo pipefail
cd "$(dirname "$0")/.."

user=varnel-check
title="Varnel小说阅读软件"
out=$PWD/build-package/package-test

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# --- Inside the private network: the installed programs, run and looked at. ---
inside() {
    ip link set lo up
    VARNEL_XVFB_PID="" site_pid="" program_pid="" runtime=""
    stop_all() {
        for pid in $program_pid $site_pid $VARNEL_XVFB_PID; do kill "$pid" 2>/dev/null || true; done
        wait 2>/dev/null || true
        rm -rf "$runtime"
    }
    trap stop_all EXIT

    source scripts/display.sh
    varnel_start_xvfb "$out/xvfb.log" -screen 0 1024x768x24
    local home
    home=$(getent passwd "$user" | cut -d: -f6)
    runtime=$(mktemp -d /tmp/varnel-check-runtime.XXXXXX)
    chown "$user" "$runtime"
    cd /
    local -a as_user=(runuser -u "$user" -- env -i HOME="$home" USER="$user" LANG=C.UTF-8
                      PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$DISPLAY"
                      XDG_RUNTIME_DIR="$runtime")

    "${as_user[@]}" varnel-demo-site --port 8936 >"$out/demo-site.log" 2>&1 &
    site_pid=$!
    for _ in $(seq 100); do
        (: </dev/tcp/127.0.0.1/8936) 2>/dev/null && break
        sleep 0.1
    done
    (: </dev/tcp/127.0.0.1/8936) 2>/dev/null || fail "the installed demo site did not start"

    # Started as the menu starts it: the desktop entry's command.
    local exec_line
    exec_line=$(sed -n 's/^Exec=//p' "/usr/share/applications/$app_id.desktop")
    [[ -n $exec_line ]] || fail "the desktop entry has no Exec line"
    # shellcheck disable=SC2086 # the Exec line is a command and its arguments
    "${as_user[@]}" $exec_line >"$out/varnel.log" 2>&1 &
    program_pid=$!

    local window=""
    for _ in $(seq 200); do
        window=$(xdotool search --name "^$title\$" 2>/dev/null | head -1) || true
        [[ -n $window ]] && break
        sleep 0.1
    done
    [[ -n $window ]] || fail "no window titled $title appeared"

    local pid
    pid=$(pgrep -u "$user" -x varnel | head -1) || fail "no varnel process of $user"
    [[ $(readlink "/proc/$pid/exe") == /usr/lib/varnel/varnel ]] ||
        fail "the running program is $(readlink "/proc/$pid/exe")"
    grep -q ' /usr/lib/varnel/SkinH_EL.dll$' "/proc/$pid/maps" ||
        fail "the skin engine beside the program is not loaded"

    # Where the window is: the client area, as no window manager frames it.
    local geometry x y
    geometry=$(xdotool getwindowgeometry --shell "$window")
    x=$(sed -n 's/^X=//p' <<<"$geometry")
    y=$(sed -n 's/^Y=//p' <<<"$geometry")

    # Rows: dark text in the list below its header. Poll while the page loads.
    local shot="$out/main.png" dark=0
    for _ in $(seq 60); do
        import -window root "$shot"
        dark=$(convert "$shot" -crop "590x280+$((x + 5))+$((y + 40))" -colorspace Gray \
            -threshold 45% -format '%[fx:round((1-mean)*10000)]' info:)
        ((dark > 200)) && break
        sleep 0.25
    done
    ((dark > 200)) || fail "the list shows no rows (dark share ${dark}/10000), see $shot"

    # The skin: the window's background under the list is celadon, green over
    # red, where the unskinned window is a neutral grey.
    local tint
    tint=$(convert "$shot" -crop "600x6+$((x + 5))+$((y + 331))" -scale 1x1\! \
        -format '%[fx:round(255*(p{0,0}.g-p{0,0}.r))]' info:)
    ((tint >= 4)) || fail "the window does not wear its skin (green over red $tint), see $shot"

    # The program wrote nothing into its folder.
    [[ $(ls -A /usr/lib/varnel | tr '\n' ' ') == "SkinH_EL.dll varnel " ]] ||
        fail "the program's folder holds: $(ls -A /usr/lib/varnel)"
    echo "running: user $user, rows (dark share ${dark}/10000), skin (green over red $tint)"
}

if [[ ${1:-} == --inside ]]; then
    app_id=$2
    inside
    exit 0
fi

# --- Outside: build, install, run inside, purge, compare. ---
[[ $(id -u) -eq 0 ]] || fail "run as root: it installs a package and creates a user"
started=$(date +%s)
source scripts/deps.sh
varnel_install_deps package_test >/dev/null
deb=${1:-}
if [[ -z $deb ]]; then
    ./scripts/package.sh >/dev/null
    deb=$(ls build-package/varnel_*.deb | head -1)
fi
deb=$(readlink -f "$deb")
app_id=$(dpkg-deb -c "$deb" | sed -n 's|.*/usr/share/applications/\(.*\)\.desktop$|\1|p')
[[ -n $app_id ]] || fail "the package has no desktop entry"
rm -rf "$out"
mkdir -p "$out"
chmod 755 "$out"

# What a distribution checks first: no lintian error or warning (the README
# names the informational tags left and why).
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" >"$out/lintian.log" 2>&1 ||
    fail "lintian: $(grep -v '^running with root' "$out/lintian.log")"
echo "lintian $(lintian --print-version): no error or warning;" \
    "$(grep -c '^[IPX]: ' "$out/lintian.log" || true) informational tags, see $out/lintian.log"

if dpkg-query -W -f='${Status}' varnel 2>/dev/null | grep -q 'install ok installed'; then
    fail "varnel is installed already; remove it before this test"
fi
id "$user" >/dev/null 2>&1 ||
    useradd --create-home --user-group --shell /usr/sbin/nologin "$user"

# Everything outside the package manager's own books and logs.
snapshot() {
    find /usr /etc /opt /var /srv -xdev \
        \( -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/cache -o -path /var/log \
        -o -path /var/tmp -o -path /var/backups -o -path /var/lib/systemd \) -prune \
        -o -print 2>/dev/null | sort
}
snapshot >"$out/before.txt"
home=$(getent passwd "$user" | cut -d: -f6)
find "$home" | sort >"$out/home-before.txt"

apt=(apt-get -o DPkg::Lock::Timeout=300 -y -q)
DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "$deb" >"$out/install.log" 2>&1 ||
    fail "apt could not install the package, see $out/install.log"
dpkg -L varnel | sort >"$out/files.txt"
desktop-file-validate "/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net --strict "/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
    fail "the installed metainfo does not validate"
[[ -x /usr/bin/varnel && -x /usr/bin/varnel-demo-site && -x /usr/bin/varnel-cli ]] ||
    fail "the programs are not on the PATH"
version=$(dpkg-deb -f "$deb" Version)
for tool in varnel-demo-site varnel-cli; do
    [[ $("$tool" --version) == "$tool $version" ]] || fail "$tool --version is not $version"
done
for page in varnel varnel-demo-site varnel-cli; do
    man -w "$page" >/dev/null 2>&1 || fail "man finds no page for $page"
done

status=0
unshare --net "$0" --inside "$app_id" || status=$?

DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge varnel >"$out/purge.log" 2>&1 ||
    fail "apt could not purge the package, see $out/purge.log"
((status == 0)) || fail "the installed program did not pass, see $out"

while read -r path; do
    [[ -e $path || -L $path ]] && [[ ! -d $path ]] && fail "left behind: $path"
done <"$out/files.txt"
snapshot >"$out/after.txt"
if ! diff -u "$out/before.txt" "$out/after.txt" >"$out/left-behind.diff"; then
    fail "the system differs after the purge: $(cat "$out/left-behind.diff")"
fi
find "$home" | sort >"$out/home-after.txt"
if grep -q 'SkinH_EL' "$out/home-after.txt"; then
    fail "the program wrote its engine into the user's home"
fi
echo "package test passed in $(($(date +%s) - started)) s: $(basename "$deb")"
echo "the user's home gained: $(comm -13 "$out/home-before.txt" "$out/home-after.txt" |
    sed "s|^$home/||" | tr '\n' ' ')"
