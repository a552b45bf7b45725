# Platform services, and the main window on the Win32 stand-in.
qx_add_test(test_platform_services
  SOURCES test_platform_services.cpp
  LIBS qx_platform_win32)
qx_add_test(test_platform_window WINDOW
  SOURCES test_win32_stage.cpp
  LIBS qx_platform_window)
