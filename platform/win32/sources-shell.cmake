# Platform services (clock, memory, compression, code pages, dates, config
# files, the IME switch).
list(APPEND QX_PLATFORM_SOURCES
  QXPlatform.cpp
  Win32Platform.cpp)
list(APPEND QX_PLATFORM_LIBS ZLIB::ZLIB)

# The main window is the stage, so it sits above the display list: its own
# library, linked by the application.
qx_add_library(qx_platform_window
  SOURCES Win32Stage.cpp
  LIBS qx_display qx_render qx_platform_win32 qx_shim_win32)
