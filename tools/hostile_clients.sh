#!/usr/bin/env bash
# The hostile-client sweep's long form: the same test ctest runs in its short
# form (test_server_hostile, 2 rounds), with more rounds, under the
# sanitizers of the test build. The address sanitizer's quarantine of freed
# blocks is kept small, so growth across the rounds is the server's own and
# is held to 96 MB. Usage: tools/hostile_clients.sh [rounds] [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-24}"
build="${2:-$root/build-tests}"
cmake --build "$build" --target test_server_hostile
cd "$build/tests/server/link"
QX_HOSTILE_ROUNDS="$rounds" QX_HOSTILE_SLACK_MB=96 \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:quarantine_size_mb=16 \
  LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0" \
  ./test_server_hostile --gtest_filter='HostileClientTest.*'
