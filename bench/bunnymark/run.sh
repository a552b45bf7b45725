#!/bin/sh
# Bunnymark: the engine and LÖVE (Debian package love) draw the same N
# bouncing sprites in an 800 x 600 window. The headline is whole processes:
# each side's 310-frame run less its 10-frame run, over the 300 frames
# between (bench/support/whole_process.sh); then each side's own in-process
# figures. Frames are really rasterised: without a DISPLAY the script runs
# itself again on a virtual X server (xvfb-run), never SDL's offscreen driver.
# QX_BENCH_WHOLE_ONLY=1 leaves out the in-process figures. With a texture
# count above 1 both sides deal the bunnies N textures of the same picture in
# turn, so no two neighbours in draw order share one: a draw per sprite.
# Usage: bench/bunnymark/run.sh [count] [build dir] [rounds] [textures]
set -e
count=${1:-10000}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${2:-$root/build-bench}
rounds=${3:-3}
textures=${4:-1}
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$count" "$build" "$rounds" "$textures"
fi
export SDL_VIDEODRIVER=x11
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
command -v love >/dev/null 2>&1 || { echo "love: not installed (apt-get install love), no reference" >&2; exit 1; }

. "$root/bench/support/whole_process.sh"
build_bench bench_bunnymark
run_a="$build/bench/bunnymark/bench_bunnymark textures=$textures $count"
run_b="love $here/love textures=$textures $count"
echo "bunnymark, $count sprites over $textures textures"
whole_process qxengine love 300 10 "$rounds"
[ -n "${QX_BENCH_WHOLE_ONLY:-}" ] && exit 0
echo "in-process figures:"
$run_a 300 10
"$build/bench/bunnymark/bench_bunnymark" "textures=$textures" "$count" 300 10 single
$run_b 300 10
