# The server's thread, loop, console, script utilities and log writer,
# driven on their real threads.
qx_add_test(test_server_core
  SOURCES
    ServerTestSupport.cpp
    test_log_thread.cpp
    test_script_utils.cpp
    test_server_thread.cpp
  LIBS qx_server)
