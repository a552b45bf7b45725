#!/bin/sh
# Bunnymark: the engine and LÖVE (Debian package love) draw the same N
# bouncing sprites in an 800 x 600 window, headless, and each prints its
# milliseconds per frame over 300 frames.
# Usage: bench/bunnymark/run.sh [count] [build dir]
set -e
count=${1:-10000}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${2:-$root/build-bench}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

if [ ! -x "$build/bench/bunnymark/bench_bunnymark" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_BENCH=ON -DQX_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target bench_bunnymark >/dev/null
"$build/bench/bunnymark/bench_bunnymark" "$count" 300 10
"$build/bench/bunnymark/bench_bunnymark" "$count" 300 10 single

if command -v love >/dev/null 2>&1; then
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f "love: peak resident %M KB" love "$here/love" "$count" 300 10
    else
        love "$here/love" "$count" 300 10
    fi
else
    echo "love: not installed (apt-get install love), no reference figure"
fi
