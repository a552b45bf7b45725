# The document store: JSON text, database files, the script functions.
if(TARGET qx_server)
  qx_add_test(test_server_db
    SOURCES test_db_json.cpp test_db_store.cpp test_db_script.cpp test_db_tool.cpp
    LIBS qx_server)
endif()
