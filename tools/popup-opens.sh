#!/usr/bin/env bash
# The browser pop-up opened 600 times (OPENS if given), every 6 frames, each
# open replacing the one that is up, under Xvfb and openbox: the engine's
# threads and descriptors at 1, 150, 300, 450 and 600 opens, and a failure
# when past the first 30 opens they grow (tools/popup_opens.py). ctest runs
# the short form (BrowserPopupTest.OpeningAgainAndAgainKeepsThreadsAnd
# DescriptorsFlat, 24 opens through the pop-up's module). About 2.5 minutes.
# Builds the engine and the pop-up's module in Release into build-release/.
# usage: tools/popup-opens.sh [OPENS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-release"
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${QX_JOBS:-4}" --target qxengine qx_browser_popup_module
exec xvfb-run -a -s "-screen 0 1024x768x24" \
  python3 "$root/tools/popup_opens.py" "$build/qxengine" "$build/popup-opens" "$@"
