#!/bin/sh
# Particles: the engine and LÖVE (Debian package love) step and draw the same
# number of live billboard particles of the same picture in an 800 x 600
# window, and each prints its milliseconds per frame and resident memory.
# Frames are really drawn: run it under a display, for instance
#   xvfb-run -a -s "-screen 0 1024x768x24" env SDL_VIDEODRIVER=x11 bench/particles/run.sh
# Usage: bench/particles/run.sh [count] [build dir]
set -e
count=${1:-10000}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${2:-$root/build-bench}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

if [ ! -x "$build/bench/particles/bench_particles" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_BENCH=ON -DQX_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target bench_particles >/dev/null
"$build/bench/particles/bench_particles" "$count" 300 10

if command -v love >/dev/null 2>&1; then
    love "$here/love" "$count" 300 10
else
    echo "love: not installed (apt-get install love), no reference figure"
fi
