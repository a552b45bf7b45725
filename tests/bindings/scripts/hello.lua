-- Start script for a manual run: qxengine tests/bindings/scripts/hello.lua
-- or with a query: "tests/bindings/scripts/hello.lua?tests/bindings/scripts/hello.lua&level=3"
print(__PLATFORM__, __ARGS__ and __ARGS__.version, __ARGS__ and __ARGS__.level, __LUA_PATH__)
