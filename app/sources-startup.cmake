# Start-up of the client scripts: the start path and query rules, the
# config.ini keys, the client Lua state and the start-up globals, and the
# guard that reports an uncaught start-up failure. Paths are relative to app/.
list(APPEND QX_APP_STARTUP_SOURCES
  StartPath.cpp
  StartupConfig.cpp
  ScriptStartup.cpp
  ClientScriptState.cpp
  StartupGuard.cpp
  ClientScriptStartup.cpp)
# Link libraries these sources need on top of qx_app's own.
list(APPEND QX_APP_STARTUP_LIBS qx_bindings)
