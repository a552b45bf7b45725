# Runs the engine headless on tests/app/world_game: its client script joins
# the server's world, walks, and follows a monster the server moves, then
# closes its socket, which ends the game.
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
# In this order: the monster's appearance, the player's arrival, the
# monster's walk and its going out of view.
set(from 0)
foreach(line "seen: look 77 at 1200, 500\n" "arrived: 1100, 500\n" "walks: true type 2 from 1200, 500 to 1300, 500\n"
             "gone: true\n")
  string(SUBSTRING "${out}" ${from} -1 rest)
  string(FIND "${rest}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "stdout lacks, in order: ${line}")
  endif()
  math(EXPR from "${from} + ${at}")
endforeach()
