#!/usr/bin/env bash
# Lints the sources: clang-format must leave every C and C++ file as it is
# (.clang-format), and clang-tidy must find nothing with .clang-tidy, whose
# every warning counts as an error. Exits non-zero on any finding.
#
#   scripts/lint.sh          clang-format on every source; clang-tidy on the
#                            sources changed against main (since the commit
#                            where this branch left it, uncommitted changes
#                            and new files included; none without main)
#   scripts/lint.sh --program
#                            clang-tidy on every source of the program (app/,
#                            web/, catalogue/, text/, look/, tools/) and on
#                            the other sources changed against main; what
#                            .ci/run runs
#   scripts/lint.sh --all    clang-tidy on every source too
#   scripts/lint.sh FILE...  both on these files only
#
#   VARNEL_LINT_BASE  what "changed" is measured against (default main, or
#                     origin/main where there is no main)
#   VARNEL_JOBS       clang-tidy processes at once (default: one per core)
#
# clang-tidy takes its time: a source of the tests costs a minute or more of a
# core, so the whole tree takes longer than the tests. Hence the program's
# sources and what changed, unless asked for all.
#
# clang-tidy reads the compile commands of a build configured (not built) in
# build-lint/, with the tests and the benchmarks, and of the fuzz targets in
# build-lint/fuzz/. A header is checked through the sources that include it,
# and on its own when it changed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/jobs.sh
varnel_install_deps build test_build lint

jobs=$(varnel_jobs)
build=build-lint
status=0

is_source() { [[ $1 == *.c || $1 == *.cpp || $1 == *.h ]]; }

mode=changed
case ${1:-} in
  --all) mode=all; shift ;;
  --program) mode=program; shift ;;
esac
if (($#)); then
  mode=given
  format_files=("$@")
else
  mapfile -t format_files < <(git ls-files -- '*.c' '*.cpp' '*.h')
fi

case $mode in
  given) tidy_files=("${format_files[@]}") ;;
  all)
    tidy_files=()
    for file in "${format_files[@]}"; do [[ $file == *.h ]] || tidy_files+=("$file"); done
    ;;
  changed | program)
    tidy_files=()
    if [[ $mode == program ]]; then
      mapfile -t tidy_files < <(git ls-files -- {app,web,catalogue,text,look,tools}/'*.c' \
        {app,web,catalogue,text,look,tools}/'*.cpp')
      echo "== the program's sources: ${#tidy_files[@]} for clang-tidy"
    fi
    base=${VARNEL_LINT_BASE:-}
    if [[ -z $base ]]; then
      for ref in main origin/main; do
        git rev-parse -q --verify "$ref^{commit}" >/dev/null && { base=$ref; break; }
      done
    fi
    if [[ -n $base ]] && fork=$(git merge-base HEAD "$base"); then
      changed=()
      while IFS= read -r file; do
        is_source "$file" && [[ -e $file ]] && changed+=("$file")
      done < <({ git diff --name-only "$fork"; git ls-files --others --exclude-standard; } | sort -u)
      echo "== changed against $base (${fork:0:12}): ${#changed[@]} sources for clang-tidy"
      mapfile -t tidy_files < <(printf '%s\n' "${tidy_files[@]}" "${changed[@]}" | sed '/^$/d' | sort -u)
    else
      # A clone without main's history: nothing tells what changed. The whole
      # tree takes longer than the tests; that is --all's job, asked for.
      echo "== no commit shared with ${base:-main} here: no changed sources added (scripts/lint.sh --all checks every source)"
    fi
    ;;
esac

echo "== clang-format ($(clang-format --version | sed -n 's/.*version \([0-9.]*\).*/\1/p')): ${#format_files[@]} files"
if ((${#format_files[@]})) && ! clang-format --dry-run --Werror "${format_files[@]}"; then
  echo "FAILED: clang-format would change the files above (clang-format -i FILE)"
  status=1
fi

if ((${#tidy_files[@]} == 0)); then
  echo "== clang-tidy: nothing to check"
  exit $status
fi

# The compile commands: one configuration for the program, the tests and the
# benchmarks, one for the fuzz targets (clang, a build of their own).
mkdir -p "$build"
cmake --preset default -B "$build" -DVARNEL_BUILD_BENCH=ON >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --preset fuzz -B "$build/fuzz" >"$build/configure-fuzz.log" 2>&1 ||
  { cat "$build/configure-fuzz.log"; exit 1; }

# Each source with the database that compiles it; a source that no build
# compiles is a finding, as it would go unchecked. A header goes with the
# program's database, which lends it the flags of a source beside it.
listed() { python3 -c 'import json, sys; print("\n".join(e["file"] for e in json.load(open(sys.argv[1]))))' "$1"; }
main_db=$(listed "$build/compile_commands.json")
fuzz_db=$(listed "$build/fuzz/compile_commands.json")
: >"$build/tidy.list"
for file in "${tidy_files[@]}"; do
  path=$(realpath -e "$file")
  if [[ $file == *.h ]] || grep -qxF "$path" <<<"$main_db"; then
    printf '%s\0%s\0' "$build" "$path" >>"$build/tidy.list"
  elif grep -qxF "$path" <<<"$fuzz_db"; then
    printf '%s\0%s\0' "$build/fuzz" "$path" >>"$build/tidy.list"
  else
    echo "FAILED: $file is compiled by no build, so clang-tidy cannot check it"
    status=1
  fi
done

count=$(($(tr -cd '\0' <"$build/tidy.list" | wc -c) / 2))
echo "== clang-tidy ($(clang-tidy --version | sed -n 's/.*version \([0-9.]*\).*/\1/p')): $count files, $jobs at once"
started=$(date +%s)
# Each file's findings come out whole, after its run; "N warnings generated"
# counts the system headers' too and says nothing.
if ! xargs -0 -n 2 -P "$jobs" sh -c 'out=$(clang-tidy --quiet -p "$1" "$2" 2>&1); rc=$?
    [ -z "$out" ] || printf "%s\n" "$out" | grep -v "^[0-9]* warnings\{0,1\} generated\.$" || true
    exit $rc' lint \
  <"$build/tidy.list"; then
  echo "FAILED: clang-tidy found the warnings above"
  status=1
fi
echo "clang-tidy took $(($(date +%s) - started)) s"
exit $status
