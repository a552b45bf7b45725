#!/usr/bin/env bash
# Installs what is missing, builds the engine in Release into build/ and runs
# it on the sample game under samples/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_TESTS=OFF
cmake --build "$root/build"
# The sample game's models are made by the fixture writer, not kept.
"$root/build/tools/modelfixtures/qxmodelfix" "$root/samples/models"
cd "$root/samples"
exec "$root/build/qxengine" "$@"
