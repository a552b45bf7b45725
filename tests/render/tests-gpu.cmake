# GPU resource manager and render settings, over a device that draws nothing.
qx_add_test(test_render_gpu
  SOURCES gpu/test_gpu_manager.cpp
  LIBS qx_render)
