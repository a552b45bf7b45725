#!/usr/bin/env bash
# Writes docs/API.md, the script API reference, from the binding declarations.
# Builds the API dump tool in a build folder (the first argument; default
# build/, the Release build of run.sh, configured when missing) and runs the
# generator. The test docs_api_reference fails while the committed file
# differs from what this writes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_TESTS=OFF
fi
cmake --build "$build" --target qxapidump
python3 "$root/tools/apireference/api_reference.py" "$build/tools/apireference/qxapidump" "$root/docs/API.md"
echo "wrote docs/API.md"
