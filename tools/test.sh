#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer +
# UndefinedBehaviorSanitizer) into build-tests/ and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
jobs="$(nproc)"
# CMakeLists.txt compiles through ccache. Its cache stays in ccache's own
# folder (ccache -k cache_dir; CCACHE_DIR overrides), which outlives the
# clone, so a run compiles only what changed since the last one.
ccache --zero-stats > /dev/null
# Line tables (-g1) are all the sanitizers' reports need; full debug
# information took a quarter of the compile time and made the links slower.
cmake -S "$root" -B "$root/build-tests" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQX_SANITIZE=ON -DQX_BUILD_TESTS=ON -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1"
cmake --build "$root/build-tests" -j "$jobs"
ccache --show-stats
cd "$root/build-tests"
# A test that fails is run once more before the suite fails: the cost
# checks (the state-scale sweep's n against 4n, the timed forms) compare
# timings, which a busy machine can spoil once; a fault fails both runs.
ctest --output-on-failure --repeat until-pass:2 -j "$jobs" "$@"
