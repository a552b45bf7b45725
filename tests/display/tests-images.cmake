# Images, layers, render textures and the 2D draw path, drawn through the
# device into a 64 x 64 render texture and read back. The PNG fixture is made
# at build time with ImageMagick.
if(TARGET qx_render)
  set(QX_IMAGE_FIXTURES ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
  find_program(QX_CONVERT convert REQUIRED)
  set(QX_IMAGE_FIXTURE_FILES
    ${QX_IMAGE_FIXTURES}/green16x8.png ${QX_IMAGE_FIXTURES}/white8.png ${QX_IMAGE_FIXTURES}/strip.png
    ${QX_IMAGE_FIXTURES}/f1.png ${QX_IMAGE_FIXTURES}/f2.png)
  add_custom_command(
    OUTPUT ${QX_IMAGE_FIXTURE_FILES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QX_IMAGE_FIXTURES}
    COMMAND ${QX_CONVERT} -size 16x8 xc:lime PNG32:${QX_IMAGE_FIXTURES}/green16x8.png
    COMMAND ${QX_CONVERT} -size 8x8 xc:white PNG32:${QX_IMAGE_FIXTURES}/white8.png
    COMMAND ${QX_CONVERT} -size 8x8 xc:red xc:lime xc:blue xc:white +append PNG32:${QX_IMAGE_FIXTURES}/strip.png
    COMMAND ${QX_CONVERT} -size 8x8 xc:red PNG32:${QX_IMAGE_FIXTURES}/f1.png
    COMMAND ${QX_CONVERT} -size 8x8 xc:blue PNG32:${QX_IMAGE_FIXTURES}/f2.png
    VERBATIM)
  add_custom_target(qx_image_fixtures DEPENDS ${QX_IMAGE_FIXTURE_FILES})

  # The script API of the display classes, when the bindings are built.
  set(QX_IMAGE_SCRIPT_TESTS)
  set(QX_IMAGE_SCRIPT_LIBS)
  if(TARGET qx_bindings)
    set(QX_IMAGE_SCRIPT_TESTS images/test_images_script.cpp)
    set(QX_IMAGE_SCRIPT_LIBS qx_bindings)
  endif()

  qx_add_test(test_display_images WINDOW
    SOURCES
      images/ImageTestSupport.cpp
      images/test_images_draw.cpp
      images/test_images_objects.cpp
      images/test_images_batch.cpp
      ${QX_IMAGE_SCRIPT_TESTS}
    LIBS qx_display qx_render ${QX_IMAGE_SCRIPT_LIBS} PkgConfig::SDL2)
  add_dependencies(test_display_images qx_image_fixtures)
endif()

# The engine itself on a script of the drawing features, read back from its
# screenshots (two runs, early and late frames).
if(TARGET qxengine)
  qx_add_test(test_display_screens WINDOW
    SOURCES images/test_images_screens.cpp
    LIBS PNG::PNG)
  target_compile_definitions(test_display_screens PRIVATE QX_ENGINE_PATH="$<TARGET_FILE:qxengine>")
  add_dependencies(test_display_screens qx_image_fixtures qxengine)
endif()
