qx_add_test(test_render_camera
  SOURCES test_camera.cpp
  LIBS qx_render)
