list(APPEND QX_CORE_SOURCES
  ScriptStore.cpp
  ScriptSource.cpp
  LuaScriptLoader.cpp
  LuaTraceback.cpp)
list(APPEND QX_CORE_LIBS QX::Lua)
