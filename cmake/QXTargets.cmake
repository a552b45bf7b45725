# Helpers every subsystem uses to declare its library, tests and benchmarks,
# so warnings, include paths and test environments are set in one place.

set(QX_WARNINGS -Wall -Wextra -Wno-unused-parameter)
if(QX_WERROR)
  list(APPEND QX_WARNINGS -Werror)
endif()

# qx_add_library(<name> [SOURCES ...] [LIBS ...])
# Sources are listed explicitly. The repository root is the public include
# root, so headers are included as "core/QXObject.h".
function(qx_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QX_WARNINGS})
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
  # Recorded for the layer check (tools/check_layers.py).
  string(REPLACE ";" "," links "${ARG_LIBS}")
  set_property(GLOBAL APPEND PROPERTY QX_LIBRARY_RECORDS "${name}|${CMAKE_CURRENT_SOURCE_DIR}|${links}")
endfunction()

# qx_add_module(<target> OUTPUT <name> FOR <library> DEFINE <macro> SOURCES ... LIBS ...)
# Code most runs never need, built as lib<name>.so next to the executables and
# opened on first use (core/QXModuleFile.h), so its libraries are neither
# loaded nor relocated at start. Only its entry point is seen from outside.
# <library>, which opens it, is built with it and finds it in the build tree
# through <macro> when the program is elsewhere (tests, benchmarks).
function(qx_add_module target)
  cmake_parse_arguments(ARG "" "OUTPUT;FOR;DEFINE" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${QX_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${ARG_OUTPUT}
    PREFIX lib
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
  target_compile_definitions(${ARG_FOR} PRIVATE ${ARG_DEFINE}="$<TARGET_FILE:${target}>")
  add_dependencies(${ARG_FOR} ${target})
endfunction()

# qx_add_test(<name> SOURCES ... [LIBS ...] [WINDOW] [SERIAL] [ENV k=v ...])
# One GoogleTest binary; every test case becomes its own ctest entry.
# WINDOW marks binaries that open an SDL/GL window: the Mesa driver leaks at
# exit in frames LeakSanitizer cannot name once the driver is unloaded, so
# leak detection is off for those binaries only (in ctest's environment and,
# through tests/support/WindowLeakOptions.cpp, when started by hand). Tests
# that need no pixels draw on the null device and keep leak detection.
# Test code is glue around the libraries it drives, and those keep the
# build's optimisation: unoptimised, a test file compiles in half the time
# (most of a sanitizer build's time goes into test files).
# _REENTRANT comes with SDL's flags; a precompiled header is used only where
# the macros it saw are the same, so every test binary defines it.
set(QX_TEST_OPTIONS ${QX_WARNINGS} $<$<CONFIG:Debug>:-O0> -D_REENTRANT)

# GoogleTest's header is most of a test file's compile time (about 4 s in
# the sanitizer build, with the checked containers), so every test binary
# reuses one precompiled copy of it. The header's target is compiled with
# exactly the test binaries' options, which a reused header requires.
function(qx_test_precompiled_header)
  if(TARGET qx_test_pch)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/qx_test_pch.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "")
  endif()
  add_library(qx_test_pch STATIC ${source})
  target_compile_options(qx_test_pch PRIVATE ${QX_TEST_OPTIONS})
  target_link_libraries(qx_test_pch PRIVATE GTest::gtest)
  target_precompile_headers(qx_test_pch PRIVATE
    <gtest/gtest.h> <algorithm> <cstdint> <cstring> <functional> <map> <memory>
    <sstream> <string> <unordered_map> <vector>)
endfunction()

function(qx_add_test name)
  cmake_parse_arguments(ARG "WINDOW;SERIAL" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(ARG_WINDOW)
    set(leak_options ${CMAKE_SOURCE_DIR}/tests/support/WindowLeakOptions.cpp)
    list(APPEND ARG_SOURCES ${leak_options})
    # One function and no test code: loading the test header's precompiled
    # copy would take ten times as long as compiling the file without it.
    set_source_files_properties(${leak_options} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QX_TEST_OPTIONS})
  qx_test_precompiled_header()
  target_precompile_headers(${name} REUSE_FROM qx_test_pch)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QX_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    QX_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  set(asan "detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1")
  if(ARG_WINDOW)
    set(asan "detect_leaks=0:abort_on_error=0")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # SERIAL: the binary's cases run with nothing beside them.
  set(serial "")
  if(ARG_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  set(env
    "SDL_VIDEODRIVER=offscreen"
    "SDL_AUDIODRIVER=dummy"
    "ASAN_OPTIONS=${asan}"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tools/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    ${ARG_ENV})
  # The environment goes through `cmake -E env` as the binary's launcher:
  # a list passed to gtest_discover_tests' PROPERTIES is cut at its first
  # separator, so the settings would not reach the tests.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${env})
  # Listing the tests of a sanitised binary can take seconds on a busy
  # machine; the default five would fail the whole run.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${serial})
endfunction()

# qx_add_bench(<name> SOURCES ... [LIBS ...]) - Google Benchmark binary, never run by ctest.
function(qx_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QX_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# qx_tolua_package(<out-var> <name> <pkg-file> [DEPENDS files...])
# Runs the tolua++ generator on a package file at build time and appends the
# generated C++ file to <out-var>. The generated file defines
# tolua_<name>_open(lua_State*). Generated code is the tool's, not ours, so it
# is compiled without our warning flags.
function(qx_tolua_package out_var name pkg)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  if(NOT TOLUA_EXECUTABLE)
    message(FATAL_ERROR "tolua++5.1 not found; run tools/install-deps.sh")
  endif()
  get_filename_component(pkg_abs ${pkg} ABSOLUTE)
  get_filename_component(pkg_dir ${pkg_abs} DIRECTORY)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/tolua_${name}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
    COMMAND ${CMAKE_COMMAND} -DTOLUA=${TOLUA_EXECUTABLE} -DNAME=${name} -DOUT=${out} -DPKG=${pkg_abs}
            -P ${PROJECT_SOURCE_DIR}/cmake/RunTolua.cmake
    WORKING_DIRECTORY ${pkg_dir}
    DEPENDS ${pkg_abs} ${ARG_DEPENDS} ${PROJECT_SOURCE_DIR}/cmake/RunTolua.cmake
    COMMENT "tolua++ ${name}"
    VERBATIM)
  set_source_files_properties(${out} PROPERTIES GENERATED TRUE COMPILE_OPTIONS "-w")
  set(${out_var} ${${out_var}} ${out} PARENT_SCOPE)
endfunction()
