qx_add_test(test_core_script
  SOURCES test_script_loader.cpp
  LIBS qx_core)
