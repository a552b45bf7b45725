#!/usr/bin/env bash
# Builds the tests that cross threads with ThreadSanitizer into build-tsan/
# and runs them: the server and its link, the HTTP loader, sound output and
# decodes, the client socket, the input devices fed from SDL's thread, the
# URL opener's reaper, the database's parallel writer, the GL driver's load
# at start and the threads that take large pack records' blocks. Any race
# report fails the run (halt_on_error), except inside Mesa's driver
# (tools/tsan.supp). Arguments go to ctest (e.g. -R Server).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
jobs="${QX_JOBS:-$(nproc)}"
build="$root/build-tsan"

targets=(
  test_server_core test_server_link test_server_world test_server_db test_server_hostile
  test_link test_platform_socket
  test_assets
  test_shim_dsound test_platform_sound
  test_shim_dinput test_platform_input
  test_platform_services
  test_app
)
# The ctest names of those binaries' cases that start or feed another thread.
cases='Server|PacketRing|LogThread|HttpLoader|HttpHostile|PackLoading|DirectSound|SoundManager|Socket|LinkSignal|DirectInput|TouchProcessor|PlatformUrls|DBCodec|DBJournal|DBStoreCycle|AppStart'

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=OFF \
  -DQX_BUILD_TESTS=ON -DCMAKE_CXX_FLAGS="-fsanitize=thread -g -O1" \
  -DCMAKE_C_FLAGS="-fsanitize=thread -g -O1" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
cd "$build"
# Only the binaries built above are registered with their cases; ctest skips
# the entries of the others ("Not Run") unless -R narrows them out, so the
# case list is always given.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tools/tsan.supp ${TSAN_OPTIONS:-}" \
  ctest --output-on-failure -j "$jobs" -R "$cases" "$@"
