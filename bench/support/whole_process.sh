#!/bin/sh
# Whole-process timing of two programs drawing the same scene: each side runs
# once for warm-up plus timed frames and once for the warm-up frames alone,
# and its figure is the difference of the two wall-clock times over the timed
# frames. Start-up, loading and tear-down are in both runs and cancel; what
# is left is everything the process does per frame, whatever it measures of
# itself. The runs alternate between the sides, `rounds` times, and each
# figure is the median of its rounds, so a machine whose speed drifts puts
# the same drift on both sides. Peak resident memory is GNU time's maximum
# resident size of the long run, the same reading for both sides.
#
# Sourced by a benchmark's run.sh, which then calls
#   build_bench TARGET
#   whole_process NAME_A NAME_B FRAMES WARMUP ROUNDS
# after setting run_a and run_b: the command line of each side, to which a
# frame count and a warm-up count are added.

# Builds the engine side's benchmark TARGET in $build (bench/<folder>/TARGET),
# configuring a Release build with benchmarks first when it has none.
build_bench()
{
    if [ ! -x "$build/bench/$(basename "$here")/$1" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_BENCH=ON \
            -DQX_BUILD_TESTS=OFF >/dev/null
    fi
    cmake --build "$build" --target "$1" >/dev/null
}

# Prints the wall-clock microseconds and the peak resident kilobytes of one
# run of the command line "$1" with the frame and warm-up counts $2 and $3,
# separated by a space; the program's own output goes to stderr.
_whole_process_once()
{
    _wp_log=$(mktemp)
    _wp_start=$(date +%s%N)
    # Split into words on purpose: the command line and its two counts.
    # shellcheck disable=SC2086
    /usr/bin/time -o "$_wp_log" -f "%M" $1 "$2" "$3" 1>&2
    _wp_end=$(date +%s%N)
    echo "$(( (_wp_end - _wp_start) / 1000 )) $(tail -1 "$_wp_log")"
    rm -f "$_wp_log"
}

_median()
{
    tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

whole_process()
{
    _wp_a=$1; _wp_b=$2; _wp_frames=$3; _wp_warmup=$4; _wp_rounds=${5:-3}
    _wp_a_ms=""; _wp_b_ms=""; _wp_a_kb=""; _wp_b_kb=""
    _wp_round=1
    while [ "$_wp_round" -le "$_wp_rounds" ]; do
        set -- $(_whole_process_once "$run_a" "$_wp_frames" "$_wp_warmup")
        _wp_a_long=$1; _wp_a_kb="$_wp_a_kb $2"
        set -- $(_whole_process_once "$run_b" "$_wp_frames" "$_wp_warmup")
        _wp_b_long=$1; _wp_b_kb="$_wp_b_kb $2"
        set -- $(_whole_process_once "$run_a" 0 "$_wp_warmup")
        _wp_a_short=$1
        set -- $(_whole_process_once "$run_b" 0 "$_wp_warmup")
        _wp_b_short=$1
        _wp_a_ms="$_wp_a_ms $(( _wp_a_long - _wp_a_short ))"
        _wp_b_ms="$_wp_b_ms $(( _wp_b_long - _wp_b_short ))"
        echo "round $_wp_round: $_wp_a $(( _wp_a_long / 1000 )) - $(( _wp_a_short / 1000 )) ms," \
            "$_wp_b $(( _wp_b_long / 1000 )) - $(( _wp_b_short / 1000 )) ms" >&2
        _wp_round=$((_wp_round + 1))
    done
    _wp_a_us=$(echo "$_wp_a_ms" | _median)
    _wp_b_us=$(echo "$_wp_b_ms" | _median)
    _wp_a_peak=$(echo "$_wp_a_kb" | _median)
    _wp_b_peak=$(echo "$_wp_b_kb" | _median)
    awk -v a="$_wp_a" -v b="$_wp_b" -v au="$_wp_a_us" -v bu="$_wp_b_us" -v ak="$_wp_a_peak" -v bk="$_wp_b_peak" \
        -v n="$_wp_frames" -v w="$_wp_warmup" -v r="$_wp_rounds" 'BEGIN {
        printf "whole process (%d+%d frames less %d, median of %d): %s %.2f ms/frame, %s %.2f ms/frame, " \
            "ratio %.2fx; peak resident %s %.1f MB, %s %.1f MB\n",
            w, n, w, r, a, au / 1000 / n, b, bu / 1000 / n, (bu > 0 ? au / bu : 0), a, ak / 1024, b, bk / 1024
    }'
}
