#!/usr/bin/env bash
# The server's stop, long form (each case takes seconds, so ctest runs only
# the short forms: ServerThreadTest.StopWaitsForASaveAsLongAsItKeepsMoving,
# StopInterruptsAScriptStillMovingAtItsCap):
#  - a save at the window's close that writes N players (default 200,000)
#    one update each, well past the second a stop waits for a server that
#    shows no progress: the process must wait for it, and a second start must
#    find every player saved;
#  - F5 while the save shows no progress for 2.5 s (tests/app/x11_input.py,
#    case restart_slow, under Xvfb): the restart happens once the save has
#    ended, never before and never not at all.
#
#   tools/server-stop.sh [--build DIR] [--players N]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-tests
players=200000
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --players) players=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--players N]" >&2; exit 2 ;;
  esac
done
case $build in /*) ;; *) build=$PWD/$build ;; esac
engine=$build/qxengine
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r tests/app/game/slowsave "$work/game"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0
unset QX_EXIT_AFTER_FRAMES
for phase in play check; do
  start=$(date +%s.%N)
  status=0
  (cd "$work/game" && SLOWSAVE_PHASE=$phase SLOWSAVE_N=$players timeout -k 5 600 "$engine" main.lua \
    </dev/null >"$work/$phase.txt" 2>&1) || status=$?
  printf '%s: exit %d after %.1f s\n' "$phase" "$status" "$(echo "$(date +%s.%N) - $start" | bc)"
  if [ "$status" -ne 0 ]; then
    cat "$work/$phase.txt"
    echo "FAIL: the $phase run ended with $status"
    exit 1
  fi
done
count=$(cat "$work/game/count.txt")
echo "saved at the close: $count of $players players"
if [ "$count" != "$players" ]; then
  echo "FAIL: the close lost players"
  exit 1
fi

xvfb-run -a -s "-screen 0 1024x768x24" python3 tests/app/x11_input.py "$engine" "$PWD/tests/app/x11game" \
  "$work/x11_restart_slow" restart_slow "$build/tests/app/x11_close_window" | tail -3
echo "OK"
