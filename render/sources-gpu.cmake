# Render settings and switches, pass flags, the common draw set-up, the 2D
# path's static buffers and the GPU resource manager.
list(APPEND QX_RENDER_SOURCES
  QXDrawSetup.cpp
  QXFreeGPUManager.cpp
  QXRenderContext.cpp
  QXRenderer.cpp
  QXStaticBuffers.cpp
  QXTextureSources.cpp)
