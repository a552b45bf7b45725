# Device interface, its Direct3D 9 implementation, the resources, shader
# constants, program library and cache, and the declaration cache.
list(APPEND QX_RENDER_SOURCES
  QXBitmapData.cpp
  QXContext.cpp
  QXDeclarationCache.cpp
  QXProgramCache.cpp
  QXShaderConstants.cpp
  QXShaderLibrary.cpp
  QXTexture.cpp
  QXTextureFactory.cpp
  shaders/ImagePrograms.cpp
  shaders/ShaderComposer.cpp
  shaders/SimplePrograms.cpp
  d3d9/DirectX9Declaration.cpp
  d3d9/DirectX9IndexBuffer.cpp
  d3d9/DirectX9Context.cpp
  d3d9/DirectX9Program.cpp
  d3d9/DirectX9Texture.cpp
  d3d9/DirectX9VertexBuffer.cpp)
list(APPEND QX_RENDER_LIBS qx_shim_d3d9)
