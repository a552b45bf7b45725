-- Start script of the end-to-end start-up tests.
print("globals", __PLATFORM__, __ARGS__.version, __ARGS__.level, __LUA_STARTUP_FILE__)
