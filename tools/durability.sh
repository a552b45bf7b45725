#!/usr/bin/env bash
# The durability sweep, long form (tests/files): every writer of the engine
# and the resource cache killed with SIGKILL at a few hundred random moments
# while they save in a loop, after the fault cases (a full disk at the first
# byte and in the middle, a failing fsync and close); then two copies of the
# game saving the same targets, and two sharing one cache, killed at random
# moments; then the document store's sweeps (tests/server/db): a server and
# two servers sharing its databases, killed at random moments, and an I/O
# error (EIO, a write cut short, a failed fsync, rename or ftruncate) at every
# read and write call of a connect, the changes, a fold and a stop, every way
# at every call, each followed by a clean start. ctest runs the short form (a
# dozen or two kills a writer; the I/O errors one way a call). Prints the
# figures of each case, the store's count of injection points among them.
#
#   tools/durability.sh [--build DIR] [--kills N]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-tests"
kills=300
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --kills) kills="$2"; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--kills N]" >&2; exit 2 ;;
  esac
done
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON -DQX_BUILD_TESTS=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1"
fi
cmake --build "$build" -j 3 --target test_files test_server_db test_server_db_faults
python3 "$root/tests/files/check_writers.py" "$root"
report="$(mktemp -d)"
trap 'rm -rf "$report"' EXIT
start=$(date +%s)
QX_DURABILITY_KILLS="$kills" ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  "$build/tests/files/test_files" --gtest_output="xml:$report/files.xml"
QX_DURABILITY_KILLS="$kills" ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  "$build/tests/server/db/test_server_db" --gtest_filter='DBOwnerTest.*Kill*' \
  --gtest_output="xml:$report/db.xml" 2>/dev/null
QX_DB_IO_SWEEP=long ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  "$build/tests/server/db/test_server_db_faults" --gtest_filter='DBIoFaultTest.AnIoErrorAtAnyCall*' \
  --gtest_output="xml:$report/io.xml" 2>/dev/null
echo "durability: $kills kills a case, $(( $(date +%s) - start )) s"
# The old/new outcomes of the kills, per writer.
python3 - "$report/files.xml" "$report/db.xml" "$report/io.xml" <<'PY'
import sys
import xml.etree.ElementTree as ET
for case in [c for f in sys.argv[1:] for c in ET.parse(f).iter("testcase")]:
    props = {p.get("name"): p.get("value") for p in case.iter("property")}
    if props:
        print(f"  {case.get('classname')}.{case.get('name')}: " +
              ", ".join(f"{k} {v}" for k, v in sorted(props.items())))
PY
