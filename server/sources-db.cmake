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
  DBScriptApi.cpp)
