#include "bindings/ScriptCast.h"

#include <cstring>
#include <string>

#include "bindings/ScriptClassTables.h"
#include "core/QXObject.h"
#include "core/ScriptCallGuard.h"
#include "core/ScriptClassName.h"
#include "tolua++.h"

namespace {

// The class name the runtime registered for the metatable of the value at
// index; empty for a value that is none of its classes.
std::string classOf(lua_State* L, int index)
{
    if (!lua_getmetatable(L, index))
        return std::string();
    lua_rawget(L, LUA_REGISTRYINDEX);
    std::string name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return name;
}

const char* withoutConst(const char* name)
{
    return std::strncmp(name, "const ", 6) == 0 ? name + 6 : name;
}

}  // namespace

int ScriptCast::cast(lua_State* L)
{
    const char* target = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    // Light userdata carry no class and may point at anything, freed memory
    // included: they are never made into values.
    void* const* slot = lua_type(L, 1) == LUA_TUSERDATA ? static_cast<void* const*>(lua_touserdata(L, 1)) : nullptr;
    void* address = slot ? *slot : nullptr;
    const std::string current = address && target ? classOf(L, 1) : std::string();
    bool known = false;
    if (!current.empty()) {
        luaL_getmetatable(L, target);
        known = lua_istable(L, -1);
        lua_pop(L, 1);
    }
    bool may = false;
    if (known) {
        may = current == target || ScriptClassTables::recordedBase(L, current.c_str(), target);
        // A derived class: only what the engine object's own record was
        // registered as, never a record's fields a script can reach.
        if (!may && ScriptClassTables::isEngineObject(L, 1) &&
            ScriptClassTables::recordedBase(L, target, current.c_str())) {
            const QXObject::Type* wanted = ScriptClassName::recordNamed(withoutConst(target));
            const auto* object = static_cast<const QXObject*>(address);
            may = wanted && ScriptClassName::derivesFrom(object->getType(), wanted);
        }
    }
    if (may)
        tolua_pushusertype(L, address, target);
    else
        lua_pushnil(L);
    return 1;
}

void ScriptCast::install(lua_State* L)
{
    lua_getglobal(L, "tolua");
    if (lua_istable(L, -1)) {
        ScriptCallGuard::push<&cast>(L, "cast");
        lua_setfield(L, -2, "cast");
    }
    lua_pop(L, 1);
}
