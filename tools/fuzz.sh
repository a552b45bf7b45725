#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs them.
#   tools/fuzz.sh [target|all] [seconds]
# Each target starts from the committed seeds in tests/fuzz/corpus/<target>
# (tests/fuzz/mp3/corpus for fuzz_mp3)
# and the crash reproducers in tests/fuzz/regressions/<target>; new inputs
# go to build-fuzz/corpus/<target> and crashes to build-fuzz/crashes/<target>,
# never into the repository. To keep a crash, copy its file into
# tests/fuzz/regressions/<target>/ after the fix: the ordinary test run
# replays it from then on.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
targets_all=(fuzz_xml fuzz_config fuzz_bytearray fuzz_db_json fuzz_db_legacy_json fuzz_db_codec fuzz_mp3)
# Targets kept in a sub-folder of tests/fuzz hold their seeds there.
seed_dir() {
  case "$1" in
    fuzz_mp3) echo "$root/tests/fuzz/mp3/corpus" ;;
    *) echo "$root/tests/fuzz/corpus/$1" ;;
  esac
}
target="${1:-all}"
seconds="${2:-60}"

if [[ "$target" == all ]]; then
  targets=("${targets_all[@]}")
else
  found=0
  for t in "${targets_all[@]}"; do [[ "$t" == "$target" ]] && found=1; done
  if [[ $found == 0 ]]; then
    echo "unknown target '$target'; one of: ${targets_all[*]} all" >&2
    exit 2
  fi
  targets=("$target")
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DQX_SANITIZE=ON -DQX_BUILD_FUZZ=ON >/dev/null
cmake --build "$build" -j4 --target "${targets[@]}"

# Leaks are checked by the replay tests; during a run they would stop the
# search at the first one.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  crashes="$build/crashes/$t"
  mkdir -p "$corpus" "$crashes"
  seeds=("$(seed_dir "$t")")
  [[ -d "$root/tests/fuzz/regressions/$t" ]] && seeds+=("$root/tests/fuzz/regressions/$t")
  echo "== $t for ${seconds}s"
  # The first directory receives the new inputs; the seed folders are read only.
  if ! "$build/tests/fuzz/$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/" \
      "$corpus" "${seeds[@]}"; then
    echo "$t found a failing input; see $crashes" >&2
    status=1
  fi
done
exit $status
