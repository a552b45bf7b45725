# Display objects, containers, the render-state stack and the stage.
qx_add_test(test_display
  SOURCES
    test_display_list.cpp
    test_render_state.cpp
    test_stage.cpp
  LIBS qx_display)
