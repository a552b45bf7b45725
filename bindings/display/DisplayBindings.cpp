#include "bindings/display/DisplayBindings.h"

#include <lua.hpp>

#include "bindings/BindingSupport.h"
#include "bindings/ScriptWeakTables.h"
#include "bindings/render/RenderBindings.h"
#include "core/EngineModules.h"
#include "core/ScriptCallGuard.h"
#include "display/QXDisplayObject.h"
#include "tolua++.h"

// The area's packages, in the order bindings/display/CMakeLists.txt lists them:
// each defines tolua_<name>_open.
#define QX_SCRIPT_PACKAGE(name) int tolua_##name##_open(lua_State* L);
#include "ScriptPackages.inc"
#undef QX_SCRIPT_PACKAGE

namespace {

// The per-frame setters a script calls for every object it moves, answered
// without the binding runtime's full argument checks when they would pass:
// an object whose class was accepted once before and a plain number. The
// check runs on the name of the class and walks its bases by string keys,
// and for thousands of objects a frame it costs more than the setter. What
// is accepted is remembered per state, by the class's metatable (upvalue 1),
// and only after the full check accepted it; anything else (a missing or
// extra argument, a string, a deleted object, another type) goes to the
// generated function (upvalue 2), which raises the same errors as ever.
template <void (QXDisplayObject::*Setter)(float)>
int fastNumberSetter(lua_State* L)
{
    if (lua_gettop(L) == 2 && lua_type(L, 2) == LUA_TNUMBER && lua_type(L, 1) == LUA_TUSERDATA &&
        lua_getmetatable(L, 1)) {
        lua_pushvalue(L, -1);
        lua_rawget(L, lua_upvalueindex(1));
        bool accepted = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        if (!accepted) {
            tolua_Error error;
            accepted = tolua_isusertype(L, 1, "QXDisplayObject", 0, &error) != 0;
            if (accepted) {
                lua_pushvalue(L, -1);
                lua_pushboolean(L, 1);
                lua_rawset(L, lua_upvalueindex(1));
            }
        }
        lua_pop(L, 1);
        if (accepted) {
            auto* self = static_cast<QXDisplayObject*>(tolua_tousertype(L, 1, nullptr));
            if (self) {
                (self->*Setter)(scriptNumberArg<float>(L, 2, 0));
                return 0;
            }
        }
    }
    return lua_tocfunction(L, lua_upvalueindex(2))(L);
}

template <lua_CFunction Fast>
void frontSetter(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    lua_CFunction generated = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    if (!generated)
        return;
    lua_pushstring(L, name);
    // Metatables are the keys: weak, though class metatables live as long
    // as the state.
    ScriptWeakTables::pushNew(L);
    lua_pushcfunction(L, generated);
    ScriptCallGuard::push<Fast>(L, name, 2);
    lua_rawset(L, -3);
}

// Runs after the generated packages, whose members it fronts.
int openDisplaySetterFastPaths(lua_State* L)
{
    luaL_getmetatable(L, "QXDisplayObject");
    if (lua_istable(L, -1)) {
        frontSetter<&fastNumberSetter<&QXDisplayObject::setPositionX>>(L, "setPositionX");
        frontSetter<&fastNumberSetter<&QXDisplayObject::setPositionY>>(L, "setPositionY");
        frontSetter<&fastNumberSetter<&QXDisplayObject::setScaleX>>(L, "setScaleX");
        frontSetter<&fastNumberSetter<&QXDisplayObject::setScaleY>>(L, "setScaleY");
        frontSetter<&fastNumberSetter<&QXDisplayObject::setRotationZ>>(L, "setRotationZ");
    }
    lua_pop(L, 1);
    return 0;
}

}  // namespace

void registerDisplayBindings(EngineModules& modules)
{
    if (!modules.enter("bindings_display"))
        return;
    registerRenderBindings(modules);
#define QX_SCRIPT_PACKAGE(name) modules.addScriptPackage(#name, &tolua_##name##_open);
#include "ScriptPackages.inc"
#undef QX_SCRIPT_PACKAGE
    modules.addScriptPackage("display_setter_fast_paths", &openDisplaySetterFastPaths);
}
