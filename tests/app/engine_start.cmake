# Runs the engine headless on tests/app/game for one start-up case and checks
# what it printed and left behind. CASE names the case.
file(REMOVE_RECURSE "${WORK}")
file(COPY "${GAME}/" DESTINATION "${WORK}")
set(ENV{SDL_VIDEODRIVER} offscreen)
# The disk driver makes its file when a device opens.
set(ENV{SDL_AUDIODRIVER} disk)
set(ENV{SDL_DISKAUDIOFILE} "${WORK}/played.raw")
set(ENV{QX_EXIT_AFTER_FRAMES} 5)
# The GL driver leaks at exit in frames LeakSanitizer cannot name.
set(ENV{ASAN_OPTIONS} "detect_leaks=0:abort_on_error=0")

if(CASE STREQUAL "query")
  set(arg "scripts/main.lua?scripts/main.lua&level=3")
elseif(CASE STREQUAL "missing")
  set(arg "nothere.lua")
elseif(CASE STREQUAL "error")
  set(arg "broken.lua")
elseif(CASE STREQUAL "stuck")
  set(arg "stuck/main.lua")
elseif(CASE STREQUAL "hangsave")
  set(arg "hangsave/main.lua")
elseif(CASE STREQUAL "osexit")
  set(arg "osexit/main.lua")
  set(ENV{QX_EXIT_AFTER_FRAMES} 2000)
elseif(CASE STREQUAL "nodevice")
  set(arg "scripts/main.lua")
  set(ENV{MESA_GL_VERSION_OVERRIDE} 3.0)
else()
  message(FATAL_ERROR "unknown case ${CASE}")
endif()

string(TIMESTAMP started "%s")
execute_process(COMMAND "${ENGINE}" "${arg}"
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  INPUT_FILE /dev/null
  TIMEOUT 50)
string(TIMESTAMP ended "%s")
math(EXPR seconds "${ended} - ${started}")
message(STATUS "stdout:\n${out}\nstderr:\n${err}")
if(CASE STREQUAL "nodevice")
  # One clear line and a failure code, never an abort.
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "qxengine should exit with 1 without a device, got ${rc}")
  endif()
  if(NOT err MATCHES "D3D CreateDevice Failed\n")
    message(FATAL_ERROR "the device failure is not on stderr")
  endif()
  return()
endif()
if(CASE STREQUAL "osexit")
  # The script's own code, after the server has stopped and saved, with no
  # thread left running into what the exit tears down.
  if(NOT rc EQUAL 3)
    message(FATAL_ERROR "qxengine should exit with the script's 3, got ${rc}")
  endif()
  if(NOT out MATCHES "\nexiting\n" OR NOT EXISTS "${WORK}/server_saved.txt")
    message(FATAL_ERROR "the server did not save before the exit")
  endif()
  if(err MATCHES "runtime error|Sanitizer")
    message(FATAL_ERROR "the exit raced the server thread")
  endif()
  return()
endif()
if(CASE STREQUAL "stuck" OR CASE STREQUAL "hangsave")
  # The window is gone; the process ends after the server's answer time,
  # unsaved, with a message and a failure code, whether the script is stuck
  # before the request is seen or inside the save it causes.
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "qxengine should exit with 1 on a stuck server, got ${rc}")
  endif()
  if(NOT err MATCHES "server: no answer to the stop request within 1000 ms; exiting without saving\n")
    message(FATAL_ERROR "no message about the stuck server")
  endif()
  # Five frames, the device and the one second the server is given.
  if(seconds GREATER 20)
    message(FATAL_ERROR "the process took ${seconds} s to end")
  endif()
  if(CASE STREQUAL "stuck" AND (NOT EXISTS "${WORK}/server_stuck.txt" OR EXISTS "${WORK}/server_saved.txt"))
    message(FATAL_ERROR "the server should have been stuck and unsaved")
  endif()
  if(CASE STREQUAL "hangsave" AND NOT EXISTS "${WORK}/server_saving.txt")
    message(FATAL_ERROR "the server never began its save")
  endif()
  return()
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "qxengine exited with ${rc}")
endif()
if(NOT out MATCHES "^QXENGINE\\[VERSION:1\\.0\\.4\\]\n")
  message(FATAL_ERROR "banner missing")
endif()

function(expect_output regex)
  if(NOT out MATCHES "${regex}")
    message(FATAL_ERROR "stdout does not match ${regex}")
  endif()
endfunction()
function(expect_file name present)
  if(present AND NOT EXISTS "${WORK}/${name}")
    message(FATAL_ERROR "${name} was not written")
  elseif(NOT present AND EXISTS "${WORK}/${name}")
    message(FATAL_ERROR "${name} should not exist")
  endif()
endfunction()

if(CASE STREQUAL "query")
  expect_output("LOAD LUA FILE: scripts/main.lua\n")
  # The query's extra part reaches the script as data.
  expect_output("globals\tWIN\t1\\.0\\.4\t3\tscripts/main\\.lua\n")
  # The server starts after the start script, next to it, and saves on exit.
  expect_file(server_started.txt TRUE)
  expect_file(server_connected.txt TRUE)
  expect_file(server_saved.txt TRUE)
  expect_file(db TRUE)
  expect_file(log TRUE)
  # A game that plays no sound opens no audio device: SDL's audio thread
  # would wait out its draining at the exit.
  expect_file(played.raw FALSE)
elseif(CASE STREQUAL "missing")
  expect_output("IO_ERROR: nothere\\.lua\n")
  # Without the start file the server never starts; the loop runs on.
  expect_file(server_started.txt FALSE)
  expect_file(db FALSE)
elseif(CASE STREQUAL "error")
  expect_output("\\[LUA ERROR\\] [^\n]*attempt to index local 'missing' \\(a nil value\\)\nstack traceback:\n")
endif()
