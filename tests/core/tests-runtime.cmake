# Object model, scheduler, events, tweens and byte array.
qx_add_test(test_core_runtime
  SOURCES
    test_object.cpp
    test_function.cpp
    test_scheduler.cpp
    test_event_dispatcher.cpp
    test_tween.cpp
    test_byte_array.cpp
  LIBS qx_core)
