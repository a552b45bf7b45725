# Runs the engine headless on tests/app/link_game: its client script talks to
# the embedded server through a socket and ends the game once it has closed.
file(REMOVE_RECURSE "${WORK}")
file(COPY "${GAME}/" DESTINATION "${WORK}")
set(ENV{SDL_VIDEODRIVER} offscreen)
set(ENV{SDL_AUDIODRIVER} dummy)
# Only a guard: the script ends the game itself.
set(ENV{QX_EXIT_AFTER_FRAMES} 1000000)
# The GL driver leaks at exit in frames LeakSanitizer cannot name.
set(ENV{ASAN_OPTIONS} "detect_leaks=0:abort_on_error=0")
execute_process(COMMAND "${ENGINE}"
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  INPUT_FILE /dev/null
  TIMEOUT 50)
message(STATUS "stdout:\n${out}\nstderr:\n${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "qxengine exited with ${rc}")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "unexpected output on stderr")
endif()
# The echo is one event of the frame's size; the three frames the server
# sent in one turn are all taken within two client frames (a frame can start
# between two hand-overs of the receive thread); the close reaches the server.
foreach(line "connect: localhost, 7000\n" "echo: 8 bytes, length 8, value 42\n" "three: true\n"
             "CloseConnect reason: 100\n" "closed: false\n")
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "stdout lacks: ${line}")
  endif()
endforeach()
