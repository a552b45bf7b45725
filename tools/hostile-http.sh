#!/usr/bin/env bash
# The hostile-server sweep, long form: every broken or hostile answer of the
# test HTTP server (tests/assets/http_server.py) at five body sizes, to 1, 8
# and 64 loaders at once, under the sanitizers of the test build. The short
# form (one size, every case at once) runs in ctest.
#
#   tools/hostile-http.sh [--build DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-tests"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON -DQX_BUILD_TESTS=ON
fi
cmake --build "$build" --target test_assets qx_http_transfer_module
cd "$build/tests/assets"
QX_HOSTILE_LONG=1 ./test_assets --gtest_filter='HttpHostileTest.*'
