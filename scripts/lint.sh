#!/usr/bin/env bash
# Lints the sources: clang-format must leave every C and C++ file as it is
# (.clang-format), and clang-tidy must find nothing with .clang-tidy, whose
# every warning counts as an error. Exits non-zero on any finding.
#
#   scripts/lint.sh [FILE...]   every tracked source file, or only those given
#
# clang-tidy reads the compile commands of a build configured (not built) in
# build-lint/, with the tests and the benchmarks, and of the fuzz targets in
# build-lint/fuzz/. Headers are checked through the sources that include them.
#   VARNEL_JOBS  clang-tidy processes at once (default: one per core)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/jobs.sh
varnel_install_deps build test_build lint

jobs=$(varnel_jobs)
build=build-lint
status=0

if (($#)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h')
fi
((${#files[@]})) || { echo "lint: no files"; exit 0; }

echo "== clang-format ($(clang-format --version | sed -n 's/.*version \([0-9.]*\).*/\1/p')): ${#files[@]} files"
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "FAILED: clang-format would change the files above (clang-format -i FILE)"
  status=1
fi

# The compile commands: one configuration for the program, the tests and the
# benchmarks, one for the fuzz targets (clang, a build of their own).
mkdir -p "$build"
cmake --preset default -B "$build" -DVARNEL_BUILD_BENCH=ON >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --preset fuzz -B "$build/fuzz" >"$build/configure-fuzz.log" 2>&1 ||
  { cat "$build/configure-fuzz.log"; exit 1; }

# Each source with the database that compiles it; one that none compiles is a
# finding, as it would go unchecked.
sources=()
for file in "${files[@]}"; do
  [[ $file == *.c || $file == *.cpp ]] && sources+=("$file")
done
listed() { python3 -c 'import json, sys; print("\n".join(e["file"] for e in json.load(open(sys.argv[1]))))' "$1"; }
main_db=$(listed "$build/compile_commands.json")
fuzz_db=$(listed "$build/fuzz/compile_commands.json")
: >"$build/tidy.list"
for file in "${sources[@]}"; do
  path=$(realpath -e "$file")
  if grep -qxF "$path" <<<"$main_db"; then
    printf '%s\0%s\0' "$build" "$path" >>"$build/tidy.list"
  elif grep -qxF "$path" <<<"$fuzz_db"; then
    printf '%s\0%s\0' "$build/fuzz" "$path" >>"$build/tidy.list"
  else
    echo "FAILED: $file is compiled by no build, so clang-tidy cannot check it"
    status=1
  fi
done

count=$(($(tr -cd '\0' <"$build/tidy.list" | wc -c) / 2))
echo "== clang-tidy ($(clang-tidy --version | sed -n 's/.*version \([0-9.]*\).*/\1/p')): $count sources, $jobs at once"
started=$(date +%s)
# Each file's findings come out whole, after its run; "N warnings generated"
# counts the system headers' too and says nothing.
if ! xargs -0 -n 2 -P "$jobs" sh -c 'out=$(clang-tidy --quiet -p "$1" "$2" 2>&1); rc=$?
    printf "%s\n" "$out" | grep -v "^[0-9]* warnings\{0,1\} generated\.$" || true; exit $rc' lint \
  <"$build/tidy.list"; then
  echo "FAILED: clang-tidy found the warnings above"
  status=1
fi
echo "clang-tidy took $(($(date +%s) - started)) s"
exit $status
