#!/usr/bin/env bash
# The hostile-client sweep's long form: the same test ctest runs in its short
# form (test_server_hostile, 2 rounds), with more rounds, under the
# sanitizers of the test build. Usage: tools/hostile_clients.sh [rounds] [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-24}"
build="${2:-$root/build-tests}"
cmake --build "$build" --target test_server_hostile
cd "$build/tests/server/link"
QX_HOSTILE_ROUNDS="$rounds" ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0" \
  ./test_server_hostile --gtest_filter='HostileClientTest.*'
