#!/usr/bin/env bash
# Builds the benchmarks in Release into build-bench/ and runs the ones named
# (all of them without arguments). Extra Google Benchmark flags go after "--".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQX_BUILD_TESTS=OFF -DQX_BUILD_BENCH=ON
cmake --build "$root/build-bench"
names=(); flags=()
seen_dashes=0
for a in "$@"; do
  if [ "$a" = "--" ]; then seen_dashes=1; continue; fi
  if [ $seen_dashes -eq 1 ]; then flags+=("$a"); else names+=("$a"); fi
done
if [ ${#names[@]} -eq 0 ]; then
  mapfile -t names < <(find "$root/build-bench/bench" -type f -executable -name 'bench_*' -printf '%f\n' | sort)
fi
for n in "${names[@]}"; do
  bin="$(find "$root/build-bench/bench" -type f -name "$n" | head -1)"
  echo "== $n"
  (cd "$(dirname "$bin")" && "$bin" "${flags[@]}")
done
