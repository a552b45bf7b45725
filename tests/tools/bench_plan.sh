#!/usr/bin/env bash
# tools/bench.sh gives each named benchmark its own default filter, and the
# flags after "--" to every one; nothing is built (QX_BENCH_PLAN=1).
set -euo pipefail
bench="$1"
check() {
  local want="$1"; shift
  local got
  got="$(QX_BENCH_PLAN=1 "$bench" "$@")"
  if [ "$got" != "$want" ]; then
    printf 'tools/bench.sh %s planned:\n%s\nwanted:\n%s\n' "$*" "$got" "$want" >&2
    exit 1
  fi
}
check $'run bench_render --benchmark_filter=EngineAgainstPlainGL\nrun bench_mp3 --benchmark_filter=EngineAgainstLibmpg123' quads mp3
check $'run bench_mp3 --benchmark_filter=EngineAgainstLibmpg123\nrun bench_render --benchmark_filter=EngineAgainstPlainGL' mp3 quads
check $'run bench_render --benchmark_filter=EngineAgainstPlainGL\nrun bench_mp3 \nrun bench_render ' quads bench_mp3 bench_render
check $'run bench_render --benchmark_filter=Mine\nrun bench_mp3 --benchmark_filter=Mine' quads mp3 -- --benchmark_filter=Mine
echo OK
