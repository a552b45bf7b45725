#!/bin/sh
# The server's dispatch turn against the dispatch of a reference revision
# (default: the last revision whose turn drained the ring), in the same run: bench_server_dispatch is built from this
# tree and, in build-bench-ref/, from the reference's sources with only the
# server link's dispatch files of that revision put in place, so the two
# binaries differ in the dispatch alone.
# Usage: bench/server_dispatch/run.sh [workload, unused] [build dir] [reference revision]
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${2:-$root/build-bench}
ref=${3:-78060e0}
cmake --build "$build" --target bench_server_dispatch

refsrc="$root/build-bench-ref/src"
rm -rf "$refsrc"
mkdir -p "$refsrc"
git -C "$root" archive HEAD | tar -x -C "$refsrc"
for f in server/link/ServerLinkSession.cpp server/link/ServerLinkSession.h server/link/ServerLink.h; do
    git -C "$root" show "$ref:$f" > "$refsrc/$f"
done
cmake -S "$refsrc" -B "$root/build-bench-ref/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQX_BUILD_TESTS=OFF -DQX_BUILD_BENCH=ON > /dev/null
cmake --build "$root/build-bench-ref/build" --target bench_server_dispatch

for round in 1 2; do
    "$root/build-bench-ref/build/bench/server_dispatch/bench_server_dispatch" "$ref" || true
    "$build/bench/server_dispatch/bench_server_dispatch" bounded
done
