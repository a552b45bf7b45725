#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs them.
#   tools/fuzz.sh [target[,target...]|all] [seconds]
# The targets and their seed folders come from the list tests/fuzz/CMakeLists.txt
# writes into build-fuzz (tests/fuzz/fuzz_targets.txt), so every target added
# there is known here. Each target starts from its committed seeds and the
# crash reproducers in tests/fuzz/regressions/<target>; new inputs go to
# build-fuzz/corpus/<target> and crashes to build-fuzz/crashes/<target>,
# never into the repository. To keep a crash, copy its file into
# tests/fuzz/regressions/<target>/ after the fix: the ordinary test run
# replays it from then on.
#   QX_FUZZ_PARALLEL=N  runs N targets at a time (default 1); each then
#                       writes its output to build-fuzz/logs/<target>.log.
#   QX_FUZZ_BUILD_JOBS=N  build jobs (default 3).
#   QX_FUZZ_FORK=N      runs each target in N worker processes that go on
#                       past a crash or a hang, keeping each failing input
#                       (libFuzzer's fork mode); without it a target stops
#                       at its first failure.
#   QX_FUZZ_RSS_MB=N    the memory a worker may hold (default 2048).
# Every input is also held to one block of 512 MB at most (-malloc_limit_mb),
# as the replay of the committed inputs is in the test build.
#
# The nightly run: every target, each for half an hour in two workers that go
# on past a failure, three targets at a time (about four hours for 25
# targets on 8 cores; each target's figures, executions and coverage, are in
# build-fuzz/logs/<target>.log, its last lines "stat::" and "#N DONE"):
#   QX_FUZZ_FORK=2 QX_FUZZ_PARALLEL=3 tools/fuzz.sh all 1800
# Then: build-fuzz/crashes/<target> holds every failing input kept (crash-,
# leak-, timeout- and oom- files; none is the clean result); each one is
# replayed with build-fuzz/tests/fuzz/<target> FILE, mended, and copied into
# tests/fuzz/regressions/<target>/. The corpora in build-fuzz/corpus grow
# from night to night; tests/fuzz/corpus takes only the few inputs worth
# keeping (libFuzzer's -merge=1 into an empty folder picks them).
# System decoders (libpng, libjpeg, FreeType, zlib) carry no coverage, so a
# mutation that reaches a new chunk or marker handler inside them looks like
# nothing new: the image targets' seeds carry one file per PNG chunk kind.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
target="${1:-all}"
seconds="${2:-60}"
parallel="${QX_FUZZ_PARALLEL:-1}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DQX_SANITIZE=ON -DQX_BUILD_FUZZ=ON >/dev/null

list="$build/tests/fuzz/fuzz_targets.txt"
declare -A seeds_of=()
targets_all=()
while IFS= read -r line; do
  [[ -z "$line" ]] && continue
  name="${line%%$'\t'*}"
  targets_all+=("$name")
  seeds_of[$name]="${line#*$'\t'}"
done <"$list"

if [[ "$target" == all ]]; then
  targets=("${targets_all[@]}")
else
  IFS=, read -r -a targets <<<"$target"
  for t in "${targets[@]}"; do
    if [[ -z "${seeds_of[$t]+set}" ]]; then
      echo "unknown target '$t'; one of: ${targets_all[*]} all" >&2
      exit 2
    fi
  done
fi

cmake --build "$build" -j "${QX_FUZZ_BUILD_JOBS:-3}" --target "${targets[@]}"

# Leaks are checked by the replay tests; during a run they would stop the
# search at the first one.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {
  local t="$1" corpus="$build/corpus/$1" crashes="$build/crashes/$1"
  local -a seeds
  IFS=$'\t' read -r -a seeds <<<"${seeds_of[$t]}"
  mkdir -p "$corpus" "$crashes"
  [[ -d "$root/tests/fuzz/regressions/$t" ]] && seeds+=("$root/tests/fuzz/regressions/$t")
  echo "== $t for ${seconds}s"
  # The first directory receives the new inputs; the seed folders are read only.
  # No input of 64 KB has a reason to ask for one block of 512 MB: a size
  # read from a file was not checked against what the file can hold.
  local -a fork=()
  if [[ -n "${QX_FUZZ_FORK:-}" ]]; then
    fork=(-fork="$QX_FUZZ_FORK" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  if ! "$build/tests/fuzz/$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
      -rss_limit_mb="${QX_FUZZ_RSS_MB:-2048}" -malloc_limit_mb=512 -print_final_stats=1 \
      -artifact_prefix="$crashes/" "${fork[@]}" "$corpus" "${seeds[@]}"; then
    echo "$t found a failing input; see $crashes" >&2
    return 1
  fi
}

status=0
if [[ "$parallel" -le 1 ]]; then
  for t in "${targets[@]}"; do
    run_one "$t" || status=1
  done
  exit $status
fi

mkdir -p "$build/logs"
running=0
for t in "${targets[@]}"; do
  if [[ $running -ge $parallel ]]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  echo "== $t for ${seconds}s (log in build-fuzz/logs/$t.log)"
  run_one "$t" >"$build/logs/$t.log" 2>&1 &
  running=$((running + 1))
done
while [[ $running -gt 0 ]]; do
  wait -n || status=1
  running=$((running - 1))
done
[[ $status == 0 ]] || echo "some targets found failing inputs; see $build/crashes and $build/logs" >&2
exit $status
