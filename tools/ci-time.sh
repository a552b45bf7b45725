#!/usr/bin/env bash
# Times .ci/run as a new two-core CI machine meets it: a fresh clone of the
# current commit, an empty compiler cache and two cores (taskset -c 0,1, so
# nproc and the build and test jobs see two). Prints the wall time of the
# build and of the tests, and keeps the log.
#   tools/ci-time.sh [cores]     (default 0,1)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cores="${1:-0,1}"
work="$(mktemp -d /tmp/qx-ci-time.XXXXXX)"
git clone -q --no-hardlinks "$root" "$work/clone"
git -C "$work/clone" checkout -q "$(git -C "$root" rev-parse HEAD)"
export CCACHE_DIR="$work/ccache"
log="$work/ci.log"
echo "fresh clone of $(git -C "$root" rev-parse --short HEAD) in $work, cores $cores, empty ccache"
start=$(date +%s)
status=0
# Each line is marked with the seconds since the start, so the build and
# the tests can be told apart afterwards.
taskset -c "$cores" bash "$work/clone/.ci/run" 2>&1 |
  while IFS= read -r line; do printf '%d %s\n' "$(( $(date +%s) - start ))" "$line"; done > "$log" ||
  status=$?
end=$(date +%s)
tests_start=$(grep -m1 -E '^[0-9]+ Test project ' "$log" | cut -d' ' -f1 || echo "")
echo "exit status: $status"
echo "total: $(( (end - start) / 60 )) min $(( (end - start) % 60 )) s"
if [ -n "$tests_start" ]; then
  echo "before the tests (deps, format, configure, build): $(( tests_start / 60 )) min $(( tests_start % 60 )) s"
  echo "tests: $(( (end - start - tests_start) / 60 )) min $(( (end - start - tests_start) % 60 )) s"
fi
grep -E 'tests passed|tests failed' "$log" | tail -1 | cut -d' ' -f2- || true
echo "log: $log"
exit "$status"
