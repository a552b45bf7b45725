#!/usr/bin/env bash
# Makes the pictures of the sample game's tour that the README shows: runs
# the engine on samples/ under Xvfb, opens every page through its key and
# writes a screenshot of each into docs/tour/ (tests/app/x11_tour.py does
# the driving). The first argument is the build folder to take the engine
# from (default build/, the Release build of run.sh, configured and built
# when missing).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
"$root/tools/install-deps.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_TESTS=OFF
fi
cmake --build "$build" --target qxengine qxmodelfix
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# The sample's models are written by the fixture writer, as run.sh does.
"$build/tools/modelfixtures/qxmodelfix" "$scratch/models"
mkdir -p "$root/docs/tour"
xvfb-run -a -s "-screen 0 1024x768x24" python3 "$root/tests/app/x11_tour.py" "$build/qxengine" "$root/samples" \
  "$scratch/models" "$scratch/game" pages "$root/docs/tour"
echo "wrote docs/tour/"
