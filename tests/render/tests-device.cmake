# Device interface, resources, caches and the shader library. Fixtures are
# made at build time with ImageMagick: a 64 x 64 plasma PNG (seeded, so the
# same every build) and a DXT1 DDS of four solid quadrants.
set(QX_DEVICE_FIXTURES ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
find_program(QX_CONVERT convert REQUIRED)
add_custom_command(
  OUTPUT ${QX_DEVICE_FIXTURES}/plasma64.png ${QX_DEVICE_FIXTURES}/quadrants.dds
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QX_DEVICE_FIXTURES}
  COMMAND ${QX_CONVERT} -size 64x64 -seed 7 plasma:fractal PNG32:${QX_DEVICE_FIXTURES}/plasma64.png
  COMMAND ${QX_CONVERT} -size 32x32 xc:red ( -size 32x32 xc:lime ) +append
          ( -size 32x32 xc:blue ( -size 32x32 xc:white ) +append ) -append
          -define dds:compression=dxt1 -define dds:mipmaps=0 ${QX_DEVICE_FIXTURES}/quadrants.dds
  VERBATIM)
add_custom_target(qx_device_fixtures
  DEPENDS ${QX_DEVICE_FIXTURES}/plasma64.png ${QX_DEVICE_FIXTURES}/quadrants.dds)

qx_add_test(test_render_device WINDOW
  SOURCES
    device/DeviceTestSupport.cpp
    device/DevicePixelTest.cpp
    device/DeviceLifecycleTest.cpp
  LIBS qx_render PNG::PNG PkgConfig::SDL2)
add_dependencies(test_render_device qx_device_fixtures)

qx_add_test(test_render_programs WINDOW
  SOURCES
    device/DeviceTestSupport.cpp
    device/ProgramLibraryTest.cpp
  LIBS qx_render PNG::PNG PkgConfig::SDL2)

qx_add_test(test_render_tables
  SOURCES tables/CacheTablesTest.cpp
  LIBS qx_render)
