# Display objects, containers, sprites, images, image animations, the grab
# image, layers, textures, render textures, the stage, and the render
# settings and switches.
if(TARGET qx_display AND TARGET qx_render)
  list(APPEND QX_BINDING_PACKAGES
    display_classes DisplayClasses.pkg)
endif()
