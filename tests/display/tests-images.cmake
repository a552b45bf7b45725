# Images, layers, render textures and the 2D draw path, drawn through the
# device into a 64 x 64 render texture and read back.
if(TARGET qx_render)
  qx_add_test(test_display_images WINDOW
    SOURCES
      images/ImageTestSupport.cpp
      images/test_images_draw.cpp
    LIBS qx_display qx_render PkgConfig::SDL2)
endif()
