#!/usr/bin/env bash
# The tools answer --help and --version on standard output with exit 0, and
# still refuse what they do not know with exit 2 and the usage on stderr.
#   tool_options_test.sh VERSION CLI DEMO_SITE
set -euo pipefail
version=$1 cli=$2 site=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
err=$(mktemp)
trap 'rm -f "$err"' EXIT

for program in "$cli" "$site"; do
    name=$(basename "$program")
    out=$("$program" --version 2>"$err") || fail "$name --version exits $?"
    [[ $out == "$name $version" ]] || fail "$name --version says '$out'"
    [[ ! -s "$err" ]] || fail "$name --version writes to stderr"
    out=$("$program" --help 2>"$err") || fail "$name --help exits $?"
    [[ $out == usage:* ]] || fail "$name --help says '$out'"
    [[ $out == *--version* ]] || fail "$name --help does not name --version"
    [[ ! -s "$err" ]] || fail "$name --help writes to stderr"
    status=0
    out=$("$program" --no-such-option 2>"$err") || status=$?
    ((status == 2)) || fail "$name --no-such-option exits $status"
    [[ -z $out ]] && grep -q '^usage:' "$err" ||
        fail "$name --no-such-option does not put the usage on stderr"
done
echo "tool options ok"
