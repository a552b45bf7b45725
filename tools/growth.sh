#!/usr/bin/env bash
# The growth sweep, long form: each create-use-release cycle of the core
# script API (values left to the collector, objects made and deleted, byte
# arrays, lists, delayed calls, listeners) run N and then 8N times in one
# state without a forced collection; it fails when the Lua heap, a live count
# or resident memory grows from N to 8N past its slack. ctest runs the short
# form (CoreScriptTest.GrowthSweepOfTheCoreCycles, N = 300). Then the same in
# the engine for its own cycles (scenes, UI panels, 2D, text changed every
# frame, effects, sounds, textures by url, documents, packs by url opened
# and closed; the game in tests/bindings/growth_engine, a cycle a frame;
# ctest: bindings_growth_engine, N = 10): the Lua heap and resident memory.
# A cycle that makes one object a frame leaves some 50 bytes of garbage a
# frame, so the heap rises for many thousand frames before the collector's cycle turns it back: at N = 1000 the
# panel read from a layout still rose past its slack (1.35 -> 2.45 MB), at
# 3500 it stays (2.27 -> 2.45 MB). The engine's N (--engine-cycles) is 3000.
# Then the server's cycles on its real threads, in the server's own state
# (objects in a scene moved and released, documents under one collection and
# under fresh ones, logs written and rotated, timers, messages over the
# in-process link; tests/server/growth, ctest:
# ServerGrowthTest.GrowthSweepOfTheServerCycles, N = 10): the server state's
# Lua heap, the live counts it keeps (objects in use, documents, collections
# and indexed ids of the store, open descriptors, threads) and resident
# memory. Its N (--server-cycles) is 300, about 3 minutes in the sanitized
# build on a loaded machine (each change of the store saves the database,
# some 20 ms). The messages cycle's resident memory rises by some 9 MB over
# its first 2,400 messages and then stays (48.9 -> 51.7 MB from 8,400 to
# 67,200 messages, 48.3 -> 51.9 MB from 4,200 to 33,600): a first filling,
# within the slack at N = 300, not a growth.
#
#   tools/growth.sh [--build DIR] [--engine FILE] [--cycles N] [--engine-cycles N]
#                   [--server-cycles N] [--only NAME] [--resident-slack KB]
#                   [--skip core|engine|server]...
#
# --engine names the engine to run (default the build folder's qxengine; a
# Release one runs its long form in about 6 minutes on a loaded machine).
#
# The build folder (default build-tests/) must hold test_bindings_core and
# test_server_growth. --only names one cycle of whichever part has it (the
# other parts then run none); --skip leaves a part out. The
# heap is held to 256 KB over a quarter of its reading at N (N must then be
# past the first few thousand frames, where the heap settles), resident
# memory to 32 MB over a quarter. The sanitizers' quarantine would keep
# freed memory resident up to its limit (256 MB), so it is turned off here
# unless ASAN_OPTIONS is set. At N = 3000 every cycle stays within 0.2 MB
# of heap and 0.3 MB of resident memory from N to 8N (about 3 minutes).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-tests"
cycles=3000
engine=""
engineCycles=3000
serverCycles=300
only=""
skip=" "
resident=$((32 * 1024))
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --cycles) cycles="$2"; shift 2 ;;
    --engine) engine="$2"; shift 2 ;;
    --engine-cycles) engineCycles="$2"; shift 2 ;;
    --server-cycles) serverCycles="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --skip) skip="$skip$2 "; shift 2 ;;
    --resident-slack) resident="$2"; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
binary="$build/tests/bindings/core/test_bindings_core"
serverBinary="$build/tests/server/growth/test_server_growth"
for needed in "$binary" "$serverBinary"; do
  if [ ! -x "$needed" ]; then
    echo "no $needed: build the test configuration first (tools/test.sh)" >&2
    exit 2
  fi
done
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=0:detect_leaks=0}"
export QX_GROWTH_CYCLES="$cycles" QX_GROWTH_RESIDENT_SLACK_KB="$resident" QX_GROWTH_HEAP_SLACK_KB=256
if [ -n "$only" ]; then export QX_GROWTH_ONLY="$only"; fi
case "$skip" in *" core "*) ;; *)
  "$binary" --gtest_filter='CoreScriptTest.GrowthSweepOfTheCoreCycles' ;;
esac

# The server's heap is some 100 KB and settles within a few hundred
# cycles, so it is held to the core's 256 KB; live counts to 2 over their
# reading at N (a file the log writer has yet to close, a message on its way).
case "$skip" in *" server "*) ;; *)
  QX_GROWTH_SERVER_CYCLES="$serverCycles" QX_GROWTH_SERVER_MINUTES=$((serverCycles / 5 + 10)) \
    "$serverBinary" --gtest_filter='ServerGrowthTest.GrowthSweepOfTheServerCycles' ;;
esac

case "$skip" in *" engine "*) exit 0 ;; esac
engine="${engine:-$build/qxengine}"
if [ ! -x "$engine" ]; then
  echo "no $engine: build the qxengine target or pass --engine" >&2
  exit 2
fi
engine="$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$root/tests/bindings/growth_engine/." "$work/"
export QX_GROWTH_CYCLES="$engineCycles"
# The engine's cycles run one after another in one state, each starting on
# the garbage the last left, and a cycle of few values a frame swings its
# heap by up to the collector's pause (about 1 MB over its live heap) from
# window to window: text changed every frame read 2.1 -> 3.3 MB at N = 3000
# after the other cycles, 2.5 -> 2.6 MB alone at N = 6000.
export QX_GROWTH_HEAP_SLACK_KB=1024
(
  cd "$work"
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QX_EXIT_AFTER_FRAMES=$((engineCycles * 72 + 100)) \
    "$engine" </dev/null | tee "$work/out.txt"
)
grep -qx "GROWTH OK" "$work/out.txt"
