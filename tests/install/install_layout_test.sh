#!/usr/bin/env bash
# Installs the build into a scratch root as a package would (prefix /usr) and
# checks the layout: the program and its engine together in their own folder,
# the launcher, the demo site, the menu entry, the icons, the metainfo, and
# nothing else.
#   install_layout_test.sh BUILD_DIR STAGING_DIR APP_ID PRIVATE_DIR
set -euo pipefail
build=$1 root=$2 id=$3 private=$4

rm -rf "$root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
cd "$root/usr"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

expected=(
    "bin/varnel"
    "bin/varnel-demo-site"
    "$private/varnel"
    "$private/SkinH_EL.dll"
    "share/applications/$id.desktop"
    "share/metainfo/$id.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$id.svg"
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
actual=$(find . \( -type f -o -type l \) -printf '%P\n' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[[ $actual == "$wanted" ]] || fail "installed files differ:
$(diff <(echo "$wanted") <(echo "$actual") || true)"

# The launcher is a relative link, so the program's own directory is the
# private folder wherever the tree is put.
[[ -L bin/varnel ]] || fail "bin/varnel is not a link"
[[ $(readlink bin/varnel) != /* ]] || fail "bin/varnel is an absolute link"
[[ $(readlink -f bin/varnel) == "$(readlink -f "$private/varnel")" ]] ||
    fail "bin/varnel does not lead to $private/varnel"
[[ -x $private/varnel && -x bin/varnel-demo-site ]] || fail "a program is not executable"

# The engine beside the program is the one the program carries.
cmp -s "$private/SkinH_EL.dll" "$build/look/generated/SkinH_EL.dll" ||
    fail "the installed engine is not the embedded one"
file -b "$private/SkinH_EL.dll" | grep -q 'ELF.*shared object' || fail "the engine is no shared object"

# The menu entry starts the launcher and names an installed icon.
grep -qx 'Exec=varnel' "share/applications/$id.desktop" || fail "Exec is not the launcher"
grep -qx "Icon=$id" "share/applications/$id.desktop" || fail "Icon is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo does not launch the desktop entry"

# Each PNG is the size its folder says.
for size in 16 22 24 32 48 64 128 256; do
    info=$(file -b "share/icons/hicolor/${size}x${size}/apps/$id.png")
    [[ $info == *"$size x $size"* ]] || fail "${size}x${size} icon is $info"
done
echo "install layout ok"
