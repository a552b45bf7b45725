# Runs the engine headless on tests/app/sound with the sample's chime and
# checks the state changes its script prints while the sound loads, plays,
# pauses, resumes and finishes.
file(REMOVE_RECURSE "${WORK}")
file(COPY "${GAME}/" DESTINATION "${WORK}")
file(COPY "${SAMPLES}/sounds" DESTINATION "${WORK}")
set(ENV{SDL_VIDEODRIVER} offscreen)
set(ENV{SDL_AUDIODRIVER} disk)
set(ENV{SDL_DISKAUDIOFILE} "${WORK}/played.raw")
set(ENV{QX_EXIT_AFTER_FRAMES} 150)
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
set(expected
  "playSound\tsounds/chime\\.mp3\ttrue\n"
  "master\t1\n"
  "sound\t0\\.5\t-0\\.25\t0\t0\n"
  "state\tloading\n"
  "state\tplaying\n"
  "pause\tfalse\ttrue\n"
  "state\tstopped\n"
  "resume\ttrue\n"
  "state\tstopped\n"
  "finished\n"
  "destroyed\tfalse\t[^\n]*invalid 'self' in function 'isPlaying'")
string(REPLACE ";" "" expected "${expected}")
if(NOT out MATCHES "${expected}")
  message(FATAL_ERROR "the sound's states are not as expected")
endif()
if(NOT EXISTS "${WORK}/played.raw")
  message(FATAL_ERROR "the audio device never opened")
endif()
# The device opens with the first sound, not at start: that sound is heard.
file(READ "${WORK}/played.raw" played HEX)
if(NOT played MATCHES "[1-9a-f]")
  message(FATAL_ERROR "the audio device played only silence")
endif()
