// qxapidump: prints the client script API as a script state holds it once
// every area is registered, for the reference generator (api_reference.py).
// Each area's name, then one record per class of it, in the class order:
//   area <name>
//   class <script path> <base or -> <outer or ->
//   constant <name> <value>
//   function <name>
//   variable <name> <r|rw>
//   end
// The binding declarations give the types; this gives what is really
// registered (every class, its base, the constants' values and the member
// names), so the generator can refuse a reference that misses a member.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "bindings/ScriptApi.h"
#include "bindings/ScriptClassOrder.h"
#include "bindings/ScriptClasses.h"
#include "bindings/ToluaFix.h"
#include "bindings/core/CoreBindings.h"
#include "bindings/core/CoreClassTables.h"
#include "bindings/display/DisplayBindings.h"
#include "bindings/display/DisplayClassTables.h"
#include "bindings/model/ModelBindings.h"
#include "bindings/model/ModelClassTables.h"
#include "bindings/particles/ParticlesBindings.h"
#include "bindings/particles/ParticlesClassTables.h"
#include "bindings/platform/PlatformBindings.h"
#include "bindings/platform/PlatformClassTables.h"
#include "bindings/render/RenderBindings.h"
#include "bindings/render/RenderClassTables.h"
#include "bindings/ui/UIBindings.h"
#include "bindings/ui/UIClassTables.h"
#include "bindings/world/WorldBindings.h"
#include "bindings/world/WorldClassTables.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "core/LuaScriptLoader.h"

namespace {

// Pushes the class table of cls (nested tables sit in their outer class).
bool pushClassTable(lua_State* L, const ScriptClass& cls)
{
    if (cls.outerName[0] != '\0') {
        lua_getglobal(L, cls.outerName);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return false;
        }
        lua_pushstring(L, cls.scriptName);
        lua_rawget(L, -2);
        lua_remove(L, -2);
    } else {
        lua_getglobal(L, cls.scriptName);
    }
    if (lua_istable(L, -1))
        return true;
    lua_pop(L, 1);
    return false;
}

// The binding runtime's own entries in a class table: metamethods, the
// tables of variables and the collector.
bool isRuntimeKey(const std::string& key)
{
    return key.rfind("__", 0) == 0 || key.rfind("tolua_", 0) == 0 || (key[0] == '.' && key != ".call");
}

std::vector<std::string> sortedKeys(lua_State* L, int table)
{
    std::vector<std::string> keys;
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING)
            keys.emplace_back(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

void printClass(lua_State* L, const ScriptClass& cls)
{
    std::string path = cls.outerName[0] ? std::string(cls.outerName) + "." + cls.scriptName : cls.scriptName;
    std::printf("class %s %s %s\n", path.c_str(), cls.baseName[0] ? cls.baseName : "-",
                cls.outerName[0] ? cls.outerName : "-");
    for (const ScriptConstant& constant : cls.constants)
        std::printf("constant %s %.17g\n", constant.name, constant.value);
    if (!pushClassTable(L, cls)) {
        std::printf("missing\nend\n");
        return;
    }
    const int table = lua_gettop(L);
    for (const std::string& key : sortedKeys(L, table)) {
        lua_getfield(L, table, key.c_str());
        if (lua_isfunction(L, -1) && !isRuntimeKey(key))
            std::printf("function %s\n", key.c_str());
        lua_pop(L, 1);
    }
    // Variables live in the table's getter and setter tables.
    lua_getfield(L, table, ".get");
    if (lua_istable(L, -1)) {
        const int getters = lua_gettop(L);
        lua_getfield(L, table, ".set");
        const int setters = lua_gettop(L);
        for (const std::string& key : sortedKeys(L, getters)) {
            bool writable = false;
            if (lua_istable(L, setters)) {
                lua_getfield(L, setters, key.c_str());
                writable = !lua_isnil(L, -1);
                lua_pop(L, 1);
            }
            std::printf("variable %s %s\n", key.c_str(), writable ? "rw" : "r");
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    std::printf("end\n");
}

}  // namespace

int main()
{
    static EngineModules modules;
    registerCoreModule(modules);
    registerCoreBindings(modules);
    registerRenderBindings(modules);
    registerDisplayBindings(modules);
    registerPlatformBindings(modules);
    registerModelBindings(modules);
    registerParticlesBindings(modules);
    registerWorldBindings(modules);
    registerUIBindings(modules);

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    LuaScriptLoader::install(L);
    toluafixInit(L);
    registerScriptApi(L, modules);

    // The areas in the order they are entered; each area's classes in the
    // class order.
    const std::pair<const char*, ScriptClassGroup> areas[] = {
        {"core", coreClassTables()},         {"render", renderClassTables()}, {"display", displayClassTables()},
        {"platform", platformClassTables()}, {"model", modelClassTables()},   {"particles", particlesClassTables()},
        {"world", worldClassTables()},       {"ui", uiClassTables()},
    };
    const std::vector<const char*>& order = scriptClassOrder();
    int printed = 0;
    for (const auto& [area, group] : areas) {
        std::printf("area %s\n", area);
        for (const char* typeName : order) {
            if (const ScriptClass* cls = group.find(typeName)) {
                printClass(L, *cls);
                ++printed;
            }
        }
    }
    if (printed != static_cast<int>(order.size()))
        std::fprintf(stderr, "qxapidump: %d classes in the areas, %zu in the class order\n", printed, order.size());
    lua_close(L);
    return printed == static_cast<int>(order.size()) ? 0 : 1;
}
