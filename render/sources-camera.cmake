# Camera, frustum and plane, and the stage/scene projections through a camera.
list(APPEND QX_RENDER_SOURCES
  QXCamera.cpp
  QXFrustum.cpp
  QXPlane.cpp
  QXProjection.cpp
)
