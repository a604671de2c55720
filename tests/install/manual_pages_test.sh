#!/usr/bin/env bash
# The manual pages as man shows them: each formats without a warning from man
# or groff (as lintian checks them), has a NAME line that whatis can index,
# and names the release it documents.
#   manual_pages_test.sh PAGES_DIR VERSION
set -euo pipefail
pages=$1 version=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for program in varnel varnel-demo-site varnel-cli; do
    page=$pages/$program.1.gz
    [[ -f $page ]] || fail "no page $page"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$program.1: $warnings"
    whatis=$(lexgrog "$page") || fail "$program.1 has no NAME line whatis can read"
    [[ $whatis == *"\"$program - "* ]] || fail "$program.1's NAME line is $whatis"
    zcat "$page" | grep -q "^\.TH .* \"Varnel $version\" " || fail "$program.1 is not of version $version"
done
echo "manual pages ok"
