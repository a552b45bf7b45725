# Platform services, and the main window on the Win32 stand-in.
qx_add_test(test_platform_services
  SOURCES test_platform_services.cpp
  LIBS qx_platform_win32)
# qx_add_test's ENVIRONMENT list reaches ctest cut after its first entry, so
# this window binary would run with leak detection on: run it under
# `cmake -E env` with the window-test settings until the helper passes them.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
qx_add_test(test_platform_window WINDOW
  SOURCES test_win32_stage.cpp
  LIBS qx_platform_window)
unset(CMAKE_CROSSCOMPILING_EMULATOR)
