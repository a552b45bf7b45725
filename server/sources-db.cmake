# The document store: values, JSON text, database files and their script API.
list(APPEND QX_SERVER_SOURCES
  DBValue.cpp
  DBLegacyJsonReader.cpp
  DBJsonReader.cpp
  DBJsonWriter.cpp
  DBJson.cpp
  DBLuaConvert.cpp
  DBScrambleTable.cpp
  DBCodec.cpp
  DBFile.cpp
  DBIdGenerator.cpp
  DBCursor.cpp
  DBStore.cpp
  DBScriptApi.cpp
  DBTool.cpp)

# qx_dbtool: prints a database file as JSON and writes one back from JSON.
add_executable(qx_dbtool ${CMAKE_CURRENT_LIST_DIR}/DBToolMain.cpp)
target_compile_options(qx_dbtool PRIVATE ${QX_WARNINGS})
target_link_libraries(qx_dbtool PRIVATE qx_server)
