#!/bin/sh
# Start-up and resident memory of an empty game: the engine against LÖVE
# (Debian package love), each to its first frame and exit, alternating,
# under a virtual X server unless DISPLAY names one.
# Usage: bench/startup/run.sh [runs] [build dir]
set -e
runs=${1:-7}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${2:-$root/build-bench}

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_BENCH=ON -DQX_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target qxengine >/dev/null
if [ -n "${DISPLAY:-}" ]; then
    "$build/bench/startup/bench_startup" "$runs"
else
    xvfb-run -a -s "-screen 0 1024x768x24" "$build/bench/startup/bench_startup" "$runs"
fi
