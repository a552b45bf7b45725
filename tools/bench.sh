#!/usr/bin/env bash
# Builds the benchmarks in Release into build-bench/ and runs the ones named
# (all of them without arguments). Extra Google Benchmark flags go after "--".
# NAME is a benchmark binary (bench_render), a folder of bench/ with a run.sh
# (bunnymark, particles: the engine against LÖVE, whole processes),
# bunnymark-textures (the bunnymark over 8 textures interleaved in draw
# order, a draw per sprite on both sides), quads
# (bench_render's engine-against-plain-GL ratio alone) or mp3 (bench_mp3's
# decoders against libmpg123, in turn).
# Benchmarks that open a window draw on the display when DISPLAY is set, and
# otherwise on a virtual X server (xvfb-run, SDL's x11 driver): without one
# they would fail to open their window or time frames that draw nothing.
# An empty DISPLAY (DISPLAY= tools/bench.sh ...) takes the virtual server too.
# With QX_BENCH_PLAN=1 nothing is built or run: each benchmark it would run is
# printed as "run NAME FLAGS...".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
plan="${QX_BENCH_PLAN:-0}"
if [ "$plan" != 1 ]; then
  "$root/tools/install-deps.sh"
  cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQX_BUILD_TESTS=OFF -DQX_BUILD_BENCH=ON
  cmake --build "$root/build-bench"
fi
names=(); flags=()
seen_dashes=0
for a in "$@"; do
  if [ "$a" = "--" ]; then seen_dashes=1; continue; fi
  if [ $seen_dashes -eq 1 ]; then flags+=("$a"); else names+=("$a"); fi
done
if [ ${#names[@]} -eq 0 ]; then
  mapfile -t names < <(find "$root/build-bench/bench" -type f -executable -name 'bench_*' -printf '%f\n' | sort)
fi
# The benchmarks that open a window; the others never touch a display.
window_benches=" bench_bunnymark bench_frame_memory bench_input bench_list_scroll bench_particle_recordings
  bench_particles bench_program_compile bench_render bench_scene bench_scene_warmup bench_skinned bench_startup bench_terrain "
opens_window() {
  case "$window_benches" in
    *[[:space:]]"$1"[[:space:]]*) return 0 ;;
  esac
  return 1
}
for n in "${names[@]}"; do
  # A folder with a run.sh (bunnymark, particles) runs the engine against its
  # reference program, whole processes, on a display or a virtual one.
  if [ -x "$root/bench/$n/run.sh" ]; then
    if [ "$plan" = 1 ]; then
      echo "run $n"
      continue
    fi
    echo "== $n"
    # Their first argument is the workload: 10,000 sprites or particles,
    # and for start-up the number of start-ups of each side.
    workload=10000
    [ "$n" = startup ] && workload=7
    "$root/bench/$n/run.sh" "$workload" "$root/build-bench"
    continue
  fi
  # bunnymark-textures: 10,000 bunnies over 8 textures, neighbours differing.
  if [ "$n" = bunnymark-textures ]; then
    echo "== $n"
    "$root/bench/bunnymark/run.sh" 10000 "$root/build-bench" 3 8
    continue
  fi
  # Each name gets the flags given after "--", or else its own default: a
  # filter chosen for one name must not carry over to the next.
  run_flags=("${flags[@]}")
  # quads: 10,000 quads, one draw each, the engine and a plain GL loop in turn.
  if [ "$n" = quads ]; then
    n=bench_render
    [ ${#flags[@]} -eq 0 ] && run_flags=(--benchmark_filter=EngineAgainstPlainGL)
  fi
  # mp3: the engine's decoder and libmpg123 in turn, Layer III and II.
  if [ "$n" = mp3 ]; then
    n=bench_mp3
    [ ${#flags[@]} -eq 0 ] && run_flags=(--benchmark_filter=EngineAgainstLibmpg123)
  fi
  if [ "$plan" = 1 ]; then
    echo "run $n ${run_flags[*]}"
    continue
  fi
  bin="$(find "$root/build-bench/bench" -type f -name "$n" | head -1)"
  if [ -z "$bin" ]; then
    echo "no benchmark named $n" >&2
    exit 1
  fi
  echo "== $n"
  if opens_window "$n" && [ -z "${DISPLAY:-}" ]; then
    if ! command -v xvfb-run >/dev/null 2>&1; then
      echo "$n opens a window: no DISPLAY and no xvfb-run (tools/install-deps.sh installs it)" >&2
      exit 1
    fi
    (cd "$(dirname "$bin")" &&
      SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 1024x768x24" "$bin" "${run_flags[@]}")
  else
    (cd "$(dirname "$bin")" && "$bin" "${run_flags[@]}")
  fi
done
