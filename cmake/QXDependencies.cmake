# Every third-party library comes from Debian packages (tools/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(CURL REQUIRED)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
find_package(X11 REQUIRED)
# The browser pop-up: a WebKitGTK view in a GTK 3 window.
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

# Lua 5.1 built as C++: a script error unwinds as an exception, so the
# destructors of locals inside binding wrappers run.
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1-c++)
add_library(QX::Lua INTERFACE IMPORTED)
target_link_libraries(QX::Lua INTERFACE PkgConfig::LUA51)

find_library(TOLUA_LIBRARY NAMES tolua++5.1 tolua++ REQUIRED)
find_path(TOLUA_INCLUDE_DIR NAMES tolua++.h PATH_SUFFIXES lua5.1 REQUIRED)
find_program(TOLUA_EXECUTABLE NAMES tolua++5.1 tolua++)
add_library(QX::ToLua INTERFACE IMPORTED)
target_include_directories(QX::ToLua INTERFACE ${TOLUA_INCLUDE_DIR})
target_link_libraries(QX::ToLua INTERFACE ${TOLUA_LIBRARY} QX::Lua)

if(QX_BUILD_TESTS)
  if(QX_SANITIZE)
    # The checked containers change the layout of the standard library's
    # types, so GoogleTest is built from Debian's sources with the same
    # switch; its targets carry the GTest:: names the tests link.
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()
if(QX_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
