#!/usr/bin/env bash
# The whole suite in the Release build (no sanitizers, -O2 -DNDEBUG), into
# build-release-tests/: faults that only show with the optimiser, or that
# the sanitizers cannot see inside the standard library, fail here.
# Arguments go to ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
jobs="${QX_JOBS:-$(nproc)}"
cmake -S "$root" -B "$root/build-release-tests" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_TESTS=ON
cmake --build "$root/build-release-tests" -j "$jobs"
cd "$root/build-release-tests"
ctest --output-on-failure -j "$jobs" "$@"
