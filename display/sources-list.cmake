# Display objects, containers, the render-state stack, the stage and its frame tick.
list(APPEND QX_DISPLAY_SOURCES
  QXDisplayDevice.cpp
  QXDisplayObject.cpp
  QXDisplayContainer.cpp
  QXRenderStateStack.cpp
  QXSprite.cpp
  QXStage.cpp)
