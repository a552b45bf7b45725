// QXScene:getLampLight: the cell colours live in the terrain and are freed
// or rebuilt by the next bake, a resize or the terrain's end, so the script
// gets a copy of its own (collected), or nil where no lamp reached.
#include <tolua++.h>

#include "bindings/GuardedRegistration.h"
#include "bindings/ToluaFix.h"
#include "core/QXColor.h"
#include "world/QXScene.h"

namespace {

int getLampLight(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "QXScene", 0, &err) || !tolua_isnumber(L, 2, 0, &err) ||
        !tolua_isnumber(L, 3, 0, &err) || !tolua_isnoobj(L, 4, &err)) {
        tolua_error(L, "#ferror in function 'getLampLight'.", &err);
        return 0;
    }
    auto* self = static_cast<QXScene*>(tolua_tousertype(L, 1, nullptr));
    if (!self)
        return luaL_error(L, "invalid 'self' in function 'getLampLight'");
    const QXColor* cell =
        self->getLampLight(static_cast<float>(tolua_tonumber(L, 2, 0)), static_cast<float>(tolua_tonumber(L, 3, 0)));
    if (!cell) {
        lua_pushnil(L);
        return 1;
    }
    auto* copy = new QXColor(*cell);
    tolua_pushusertype_and_takeownership(L, copy, "QXColor");
    return 1;
}

}  // namespace

int tolua_world_scene_lamp_light_open(lua_State* L)
{
    tolua_open(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_beginmodule(L, "QXScene");
    guardedregistration::function<&getLampLight>(L, "getLampLight");
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
