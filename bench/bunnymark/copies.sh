#!/bin/sh
# The texture copies' rows: each scene with the engine's texture copies on
# against off (QX_TEXTURE_COPIES=0) in one run, then on against LÖVE 11
# drawing the same scene. Whole processes under a virtual X server, as
# run.sh times them (bench/support/whole_process.sh): each side's long run
# less its warm-up run, the median of the rounds, with peak resident memory.
# Rows:
#   text60   60 text fields changing every frame over 60 sprites (8 textures)
#   text10   10 text fields changing every frame over 60 sprites
#   pinned   10,000 still images of 8 pictures that find no room in pages
#            pinned by a few survivors, in runs of one picture (LÖVE draws
#            the same images)
#   pinned2  the same images dealt the 8 pictures in turn
#   sprites  10,000 bouncing sprites over 8 interleaved textures
# Usage: bench/bunnymark/copies.sh [rounds] [build dir] [row ...]
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
rounds=${1:-3}
build=${2:-$root/build-bench}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
rows=${*:-text60 text10 pinned pinned2 sprites}
if [ -z "${DISPLAY:-}" ]; then
    # shellcheck disable=SC2086
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$rounds" "$build" $rows
fi
export SDL_VIDEODRIVER=x11
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
command -v love >/dev/null 2>&1 || { echo "love: not installed (apt-get install love), no reference" >&2; exit 1; }

. "$root/bench/support/whole_process.sh"
build_bench bench_bunnymark
engine="$build/bench/bunnymark/bench_bunnymark"

for row in $rows; do
    case $row in
        text60) options="textures=8 text=60"; count=60 ;;
        text10) options="textures=8 text=10"; count=60 ;;
        pinned) options="textures=8 pinned=1"; count=10000 ;;
        pinned2) options="textures=8 pinned=2"; count=10000 ;;
        sprites) options="textures=8"; count=10000 ;;
        *) echo "unknown row $row" >&2; exit 1 ;;
    esac
    echo "== $row: $options $count"
    run_a="$engine $options $count"
    run_b="env QX_TEXTURE_COPIES=0 $engine $options $count"
    # Scenes of a few milliseconds a frame run ten times as many frames
    # against copies off, so that the start-up's spread does not swamp the
    # difference.
    frames=300
    [ "$count" -lt 1000 ] && frames=3000
    whole_process copies-on copies-off "$frames" 10 "$rounds"
    run_b="love $here/love $options $count"
    whole_process copies-on love 300 10 "$rounds"
done
