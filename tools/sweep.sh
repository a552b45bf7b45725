#!/usr/bin/env bash
# The script API sweeps, long form (tests/sweeps/README.md): every door of
# the getter-delete, free-in-callback, draw re-entry, inherited-members and
# numbers sweeps, both passes of the getter sweep, owners of every class,
# callbacks with every freeing member, every inherited member on its own,
# every member taking a number with every edge number, every member and
# the server's functions timed against holders of n and 4n items, under
# ASan, UBSan and the checked containers. Faults are isolated (the doors before
# one that needs them are cut down to the fewest) and their reproducers cut
# down to the steps they need. The figures of each sweep are printed, and
# the reports are left in the report folder.
#
#   tools/sweep.sh [--build DIR] [--report DIR] [--short] [--run-known]
#                  [--budget SECONDS] [--shard K/N] [SWEEP ...]
#   tools/sweep.sh --repro FILE          runs one reproducer, its output shown
#
# SWEEP is getter_delete, free_in_callback, draw_reentry, inherited_members,
# numbers or state_scale (all six when none is named); the numbers sweep
# runs with a block past 300 MB refused by the sanitizer, fails a call that
# holds more than 512 MB at once, and prints its largest block, the most a
# call held and its slowest call; state_scale prints the members whose
# cost grew most from n to 4n, and then runs the server's long form
# (tests/server/scale, in the first shard only). The build folder
# (default build-tests/) is configured with the sanitizers when missing, as
# the tests are. QX_SWEEP_SKIP (door ids or families with *, separated by
# commas) leaves doors out; the committed tests/sweeps/known_faults.txt is
# applied unless --run-known. --shard K/N walks doors K, K+N, K+2N, ... of
# each sweep, in work and report folders of the shard's own, so that N runs
# started at once (nice tools/sweep.sh --shard 1/3 inherited_members & ...)
# walk a long form to its end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-tests"
report=""
form=long
extra=()
sweeps=()
repro=""
shard=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --report) report="$2"; shift 2 ;;
    --short) form=short; shift ;;
    --run-known) extra+=(--run-known); export QX_SCALE_RUN_KNOWN=1; shift ;;
    --budget) extra+=(--budget "$2"); shift 2 ;;
    --repro) repro="$2"; shift 2 ;;
    --shard) shard="$2"; extra+=(--shard "$2"); shift 2 ;;
    -h|--help) sed -n '2,29p' "$0"; exit 0 ;;
    *) sweeps+=("$1"); shift ;;
  esac
done
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON -DQX_BUILD_TESTS=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1"
fi
# Shards started at once share the build folder: one builds, the others
# wait for it rather than relink the host under a shard already running.
flock "$build/.sweep-build.lock" cmake --build "$build" --target qxsweep
host="$build/tests/sweeps/qxsweep"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
if [ -n "$repro" ]; then
  exec python3 "$root/tests/sweeps/run_sweeps.py" --host "$host" --work "$build/tests/sweeps/work/repro" \
    --repro "$repro"
fi
[ ${#sweeps[@]} -gt 0 ] || sweeps=(getter_delete free_in_callback draw_reentry inherited_members numbers state_scale)
report="${report:-$build/tests/sweeps/report-$form}"
status=0
for sweep in "${sweeps[@]}"; do
  name="$sweep${shard:+-shard-${shard/\//-of-}}"
  args=(--host "$host" --driver "$sweep" --form "$form" --known "$root/tests/sweeps/known_faults.txt"
        --work "$build/tests/sweeps/work/$form-$name" --report "$report/$name")
  if [ "$form" = long ] && [ "$sweep" != state_scale ]; then
    args+=(--confirm 1000 --isolate --minimize)
  fi
  if [ "$sweep" = numbers ]; then
    ASAN_OPTIONS="$ASAN_OPTIONS:max_allocation_size_mb=300" \
      python3 "$root/tests/sweeps/run_sweeps.py" "${args[@]}" ${extra[@]+"${extra[@]}"} || status=$?
    # The measured calls: the largest block, the most held at once and the
    # slowest, of all runs.
    cat "$report/$name"/progress-*.txt 2>/dev/null | awk '$1 == "measured" { n++
        if ($2 + 0 > big) { big = $2; bigAt = $0 } if ($3 + 0 > slow) { slow = $3; slowAt = $0 }
        if ($4 + 0 > held) { held = $4; heldAt = $0 } }
      END { printf "numbers: %d measured calls; largest block %.1f MB (%s); most held %.1f MB (%s); slowest %d ms (%s)\n",
            n, big / 1048576, bigAt, held / 1048576, heldAt, slow, slowAt }'
  elif [ "$sweep" = state_scale ]; then
    # A timing found growing is its door's alone: its reproducer is run
    # once to confirm, not cut down (each trial builds the holders again).
    [ "$form" = long ] && args+=(--confirm 20)
    python3 "$root/tests/sweeps/run_sweeps.py" "${args[@]}" ${extra[@]+"${extra[@]}"} || status=$?
    # The forms and turns walked, then the members whose cost grew most from
    # n to 4n, of all runs.
    grep -h '^state-scale-forms' "$report/$name"/progress-*.txt 2>/dev/null | head -1 | sed 's/^/state_scale: /'
    cat "$report/$name"/progress-*.txt 2>/dev/null | awk '$1 == "scaled" && $0 !~ /\(again\)/ {
        for (i = 1; i <= NF; ++i) if ($i ~ /^ratio=/) { r = substr($i, 7) + 0; print r "\t" $0 } }' |
      sort -rn | head -15 | cut -f2- | sed 's/^scaled /state_scale: /'
    if [ -z "$shard" ] || [ "${shard%%/*}" = 1 ]; then
      flock "$build/.sweep-build.lock" cmake --build "$build" --target test_server_state_scale
      QX_SCALE_FORM="$form" "$build/tests/server/scale/test_server_state_scale" || status=$?
    fi
  else
    python3 "$root/tests/sweeps/run_sweeps.py" "${args[@]}" ${extra[@]+"${extra[@]}"} || status=$?
  fi
done
echo "reports: $report"
exit "$status"
