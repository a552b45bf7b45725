# Runs the engine headless on the growth sweep's game (growth_engine/) for
# CYCLES frames a window and passes when its script printed GROWTH OK and no
# script error. tools/growth.sh runs the long form.
file(REMOVE_RECURSE "${WORK}")
file(COPY "${GAME}/" DESTINATION "${WORK}")
set(ENV{SDL_VIDEODRIVER} offscreen)
set(ENV{SDL_AUDIODRIVER} dummy)
# Nine cycles of 8 windows, and frames to spare for the start.
math(EXPR frames "${CYCLES} * 72 + 100")
set(ENV{QX_EXIT_AFTER_FRAMES} ${frames})
set(ENV{QX_GROWTH_CYCLES} ${CYCLES})
# The GL driver leaks at exit in frames LeakSanitizer cannot name.
set(ENV{ASAN_OPTIONS} "detect_leaks=0:abort_on_error=0")
execute_process(COMMAND "${ENGINE}"
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  INPUT_FILE /dev/null
  TIMEOUT 100)
message(STATUS "stdout:\n${out}\nstderr:\n${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "qxengine exited with ${rc}")
endif()
if("${out}${err}" MATCHES "LUA ERROR")
  message(FATAL_ERROR "the script failed")
endif()
if(NOT out MATCHES "\nGROWTH OK\n")
  message(FATAL_ERROR "the script did not reach its end")
endif()
