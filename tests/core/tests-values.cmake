qx_add_test(test_core_values
  SOURCES
    test_values_math.cpp
    test_values_boxes.cpp
    test_values_utils.cpp
    test_values_config.cpp
    test_values_xml.cpp
    test_values_vectors.cpp
  LIBS qx_core)
