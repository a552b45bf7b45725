# Runs the engine on a copy of samples/ (the engine writes config.ini and the
# cache folder into its working directory).
file(REMOVE_RECURSE "${WORK}")
file(COPY "${SAMPLES}/" DESTINATION "${WORK}")
# The test models, as tools/run.sh writes them for the sample game.
file(COPY "${MODELS}/" DESTINATION "${WORK}/models")
set(ENV{SDL_VIDEODRIVER} offscreen)
set(ENV{SDL_AUDIODRIVER} dummy)
set(ENV{QX_EXIT_AFTER_FRAMES} 5)
# The GL driver leaks at exit in frames LeakSanitizer cannot name.
set(ENV{ASAN_OPTIONS} "detect_leaks=0:abort_on_error=0")
execute_process(COMMAND "${ENGINE}"
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  TIMEOUT 50)
message(STATUS "stdout:\n${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "qxengine exited with ${rc}\n${err}")
endif()
if(NOT out MATCHES "^QXENGINE\\[VERSION:1\\.0\\.4\\]\n")
  message(FATAL_ERROR "banner missing from the output")
endif()
# A script error or a file that fails to load prints its line on stdout.
if(out MATCHES "traceback|IO_ERROR|ANIM_ERROR|error")
  message(FATAL_ERROR "a warning line on stdout")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "unexpected output on stderr:\n${err}")
endif()
file(READ "${WORK}/config.ini" config HEX)
# "[default]" CR LF, then an empty line CR LF.
if(NOT config STREQUAL "5b64656661756c745d0d0a0d0a")
  message(FATAL_ERROR "config.ini is not the default section alone: ${config}")
endif()
