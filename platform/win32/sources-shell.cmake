# Platform services and the main window's stand-in support.
list(APPEND QX_PLATFORM_SOURCES
  QXPlatform.cpp
  Win32Platform.cpp)
list(APPEND QX_PLATFORM_LIBS ZLIB::ZLIB)
