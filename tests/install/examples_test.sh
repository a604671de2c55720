#!/usr/bin/env bash
# Every example in the README, the pages under docs/ and the manual pages
# works as written. Each command of a Markdown sh block and of a manual page's
# EXAMPLES runs against the demo site, with the site's address put in for
# 127.0.0.1:8936 and a saved page supplied, and does what its text says. The
# build and install commands are other tests' business and are only named
# here; a command of any other kind is one this test cannot run yet, and fails
# it.
#   examples_test.sh SOURCE_DIR PAGES_DIR CLI DEMO_SITE
set -euo pipefail
source_dir=$1 pages=$2 cli=$3 site=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

work=$(mktemp -d)
sites=()
cleanup() {
    local pid
    for pid in "${sites[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# The examples name the programs as the package installs them (varnel-cli on
# the PATH) and as a build leaves them (build/bin/), from the source folder.
mkdir -p "$work/bin" "$work/build/bin"
ln -s "$cli" "$work/bin/varnel-cli"
ln -s "$site" "$work/build/bin/varnel-demo-site"
export PATH=$work/bin:$PATH
cd "$work"

# Starts a demo site from its command line, on a free port in place of 8936,
# and sets site_base to the base address it says it listens on. The line is
# read as the site writes it; the bound only ends a hung run.
start_site() {
    local fifo=$work/site-output.${#sites[@]} line
    mkfifo "$fifo"
    bash -c "exec ${1//--port 8936/--port 0}" >"$fifo" 2>&1 &
    sites+=($!)
    read -r -t 120 line <"$fifo" || fail "$1: the site said nothing"
    [[ $line =~ listening\ on\ (https?://127\.0\.0\.1:[0-9]+/)$ ]] || fail "$1: says '$line'"
    site_base=${BASH_REMATCH[1]}
}

# The examples, one a line as "WHERE<TAB>COMMAND": a Markdown sh block (the
# blocks of each file numbered in order) or a manual page's EXAMPLES, the
# page's escapes read as man shows them, lines ending in "\" joined to the
# next, comments left out.
examples=$work/examples
: >"$examples"
shopt -s nullglob
for doc in "$source_dir"/README.md "$source_dir"/docs/*.md; do
    DOC=${doc#"$source_dir"/} perl -CSD -ne '
        if (/^```sh\s*$/) { $block++; $in = 1; next }
        if (/^```/) { $in = 0; next }
        next unless $in;
        chomp;
        if (s/\\$//) { $held .= $_; next }
        $_ = $held . $_; $held = "";
        print "$ENV{DOC} block $block\t$_\n" unless /^\s*(#|$)/;
    ' "$doc" >>"$examples"
done
shopt -u nullglob
for page in "$pages"/*.1; do
    PAGE=$(basename "$page") perl -CSD -ne '
        if (/^\.EX/) { $in = 1; next }
        if (/^\.EE/) { $in = 0; next }
        next unless $in;
        chomp;
        s/\\\[u([0-9A-F]{4,5})\]/chr(hex($1))/ge;
        s/\\\(aq/\x27/g; s/\\-/-/g; s/\\&//g; s/\\e/\\/g;
        if (s/\\$//) { $held .= $_; next }
        $_ = $held . $_; $held = "";
        print "$ENV{PAGE}\t$_\n" unless /^\s*$/;
    ' "$page" >>"$examples"
done
grep -q $'\tvarnel-cli ' "$examples" || fail "no varnel-cli example found"

# The site the examples ask unless one of their own block runs, and the saved
# page: the latest updates as a browser saves them (UTF-8).
start_site "build/bin/varnel-demo-site --port 8936"
demo_base=$site_base
varnel-cli fetch "${demo_base}last_update.php?1&page=1.html" >saved-page.html ||
    fail "cannot save a page"

ran=0 where_before=
while IFS=$'\t' read -r where command; do
    # Each block starts on the demo site; a site an example starts serves the
    # rest of its block.
    [[ $where == "$where_before" ]] || base=$demo_base
    where_before=$where
    port=${base%/}
    port=${port##*:}
    case $command in
    ./run.sh* | ./test.sh* | scripts/* | sudo\ * | cmake\ * | SITE_BASE=*)
        echo "not run here (builds or installs): $command"
        continue
        ;;
    build/bin/varnel-demo-site\ *)
        start_site "$command"
        base=$site_base
        ;;
    openssl\ *)
        bash -c "$command" >out 2>&1 || fail "$where: $command: $(cat out)"
        [[ -s cert.pem && -s key.pem ]] || fail "$where: $command: no certificate and key"
        ;;
    curl\ * | varnel-cli\ *)
        run=${command//127.0.0.1:8936/127.0.0.1:$port}
        status=0
        bash -c "$run" >out 2>err || status=$?
        ((status == 0)) || fail "$where: $run: exits $status: $(cat err)"
        [[ -s out ]] || fail "$where: $run: prints nothing"
        if [[ $command == "varnel-cli rows "* ]]; then
            # One row a line, each the novel's address on this site first.
            if grep -qv "^\[\"${base}" out; then
                fail "$where: $run: prints what is no row of $base: $(cat out)"
            fi
        elif [[ $command == *search* || $command == *--keyword* ]]; then
            # Found: the result rows show the keyword highlighted.
            grep -q '<font color=\\\?"green\\\?"><strong>' out ||
                fail "$where: $run: finds no novel: $(head -c 600 out)"
        fi
        ;;
    *)
        fail "$where: no way to run this example here yet: $command"
        ;;
    esac
    echo "ok ($where): $command"
    ran=$((ran + 1))
done <"$examples"
echo "examples ok: $ran run"
