#!/usr/bin/env bash
# The worst-case file sweep, long form: every file kind of tests/worstcase at
# eight (or --scale N) times the sizes of the short form in ctest, under the
# sanitizers of the test build (each input's peak of live bytes, the
# allocator's own count, is checked against its kind's total budget in
# docs/LIMITS.md), with the repeat pass (every kind as many times at once as
# the engine allows, against its session total) and the second-count pass
# (caches sized by another file's count) at eight times their counts; with
# --release, also in a Release build of the tests under an address-space
# limit (--limit-mb, default 1536), where the peak is the resident
# high-water mark over what was resident before the load, and a load that
# asks past the limit fails to allocate and the sweep reports it. --filter
# runs only the cases a GoogleTest filter names (WorstCaseRepeats.*).
#
#   tools/worstcase.sh [--build DIR] [--scale N] [--release] [--limit-mb MB] [--filter PATTERN]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-tests"
scale=8
release=0
limit_mb=1536
filter="*"
# The machine is shared: two compile jobs unless told otherwise.
jobs="${QX_BUILD_JOBS:-2}"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --scale) scale="$2"; shift 2 ;;
    --release) release=1; shift ;;
    --limit-mb) limit_mb="$2"; shift 2 ;;
    --filter) filter="$2"; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON -DQX_BUILD_TESTS=ON
fi
cmake --build "$build" -j"$jobs" --target test_worstcase test_worstcase_ui
# As ctest runs it: the system font library's own leaks are known.
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
# A failing kind does not stop the Release form: both report, and the script
# fails when either did.
status=0
for binary in test_worstcase test_worstcase_ui; do
  (cd "$build/tests/worstcase" && QX_WORSTCASE_SCALE="$scale" "./$binary" --gtest_filter="$filter") || status=1
done
if [ "$release" = 1 ]; then
  rel="$root/build-rel-tests"
  if [ ! -f "$rel/build.ninja" ]; then
    cmake -S "$root" -B "$rel" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_TESTS=ON
  fi
  cmake --build "$rel" -j"$jobs" --target test_worstcase test_worstcase_ui
  for binary in test_worstcase test_worstcase_ui; do
    (cd "$rel/tests/worstcase" && ulimit -v $((limit_mb * 1024)) &&
      QX_WORSTCASE_SCALE="$scale" "./$binary" --gtest_filter="$filter") || status=1
  done
fi
exit "$status"
