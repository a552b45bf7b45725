#!/usr/bin/env bash
# A long run of the sample game's tour under Xvfb: page changes, random
# clicks and keys and the server link for MINUTES (30 unless given), with
# resident memory each minute, the object counts before and after, and
# every error line (tools/soak.py). Builds the engine in Release into
# build-release/ first; the run plays in build-release/soak/, not in
# samples/. Exits nonzero when the run fails. Too long for ctest.
# usage: tools/soak.sh [MINUTES] [SEED]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-release"
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${QX_JOBS:-4}" --target qxengine qxmodelfix
# The window's close request as a window manager sends it (the X11 tests'
# tool; the Release build leaves the tests out).
close_tool="$build/soak/x11_close_window"
mkdir -p "$build/soak"
if [ ! -x "$close_tool" ] || [ "$root/tests/app/x11_close_window.cpp" -nt "$close_tool" ]; then
  c++ -O2 -o "$close_tool" "$root/tests/app/x11_close_window.cpp" -lX11
fi
# The game: the samples and the models the fixture writer makes for them.
game="$build/soak/game"
rm -rf "$game"
mkdir -p "$game"
cp -a "$root/samples/." "$game/"
rm -rf "$game/log" "$game/db" "$game/data" "$game/models"
"$build/tools/modelfixtures/qxmodelfix" "$game/models" >/dev/null
exec xvfb-run -a -s "-screen 0 1024x768x24" \
  python3 "$root/tools/soak.py" "$build/qxengine" "$game" "$build/soak/run" "$close_tool" "$@"
