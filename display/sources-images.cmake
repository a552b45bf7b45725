# Images, layers, render textures and the 2D draw path. They draw through the
# device, so they are built only with the renderer.
if(TARGET qx_render)
  list(APPEND QX_DISPLAY_SOURCES
    QXDraw2D.cpp
    QXGlowRecord.cpp
    QXGrabImage.cpp
    QXImage.cpp
    QXImage3D.cpp
    QXImageAnim.cpp
    QXImageBatch.cpp
    QXLayer.cpp
    QXRenderHooks.cpp
    QXRenderTexture.cpp
    QXResourceManager.cpp
    QXSubTexture.cpp)
endif()
