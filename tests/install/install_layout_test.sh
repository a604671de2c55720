#!/usr/bin/env bash
# Installs the build into a scratch root as a package would (prefix /usr) and
# checks the layout: the program and its engine together in their own folder,
# the launcher, the demo site, the diagnostic tool, the menu entry, the icons,
# the metainfo, the manual pages, the copyright and the changelog, and nothing
# else.
#   install_layout_test.sh BUILD_DIR STAGING_DIR APP_ID PRIVATE_DIR VERSION SOURCE_DIR
set -euo pipefail
build=$1 root=$2 id=$3 private=$4 version=$5 source=$6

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
    "bin/varnel-cli"
    "$private/varnel"
    "$private/SkinH_EL.dll"
    "share/applications/$id.desktop"
    "share/metainfo/$id.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$id.svg"
    "share/doc/varnel/copyright"
    "share/doc/varnel/changelog.gz"
)
for program in varnel varnel-demo-site varnel-cli; do
    expected+=("share/man/man1/$program.1.gz")
done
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
[[ -x $private/varnel && -x bin/varnel-demo-site && -x bin/varnel-cli ]] ||
    fail "a program is not executable"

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
# The gzipped documents as Debian wants them: best compression, and no file
# name or time stamp in the header, so each build gives the same bytes.
for doc in share/man/man1/*.gz share/doc/varnel/changelog.gz; do
    gzip -t "$doc" || fail "$doc is no gzip file"
    header=$(od -An -tx1 -N9 "$doc" | tr -d ' \n')
    [[ ${header:6:10} == 0000000000 && ${header:16:2} == 02 ]] ||
        fail "$doc is not gzipped with -9n (header $header)"
done

# The changelog's top entry is this version; the copyright file names the
# holders and carries the licence text of LICENSE.
changelog_version=$(zcat share/doc/varnel/changelog.gz | dpkg-parsechangelog -l - -S Version)
[[ $changelog_version == "$version" ]] ||
    fail "the changelog's top entry is $changelog_version, not $version"
copyright=share/doc/varnel/copyright
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
grep -qx 'Copyright: 2026 The Varnel developers' "$copyright" || fail "the copyright file names no holders"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file names no licence"
# The licence paragraph, unindented, is LICENSE from its grant on.
licence=$(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//')
[[ $licence == "$(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE")" ]] ||
    fail "the copyright file's licence text differs from LICENSE"
echo "install layout ok"
