// The drawing members a shape class inherits, refused on the shapes that lay
// out their vertex and index arrays themselves.
//
// A terrain chunk holds (tile + 1)^2 vertices copied from its terrain's grids
// and rewrites them in place on every edit; a flower keeps one quad per
// flower in step with its list of flowers; a water one quad per stored cell.
// A primitive drawn on one of them, a clearAll or a setSize would change the
// arrays under that bookkeeping. Scripts reach these objects through their
// terrain (getTerrainChunk) and its layers, typed as the nearest script
// class; the members they inherit from QXShape, QXShape3D and QXShapeImage
// raise an error naming the member and the class instead. Every other shape
// goes on to the member's own wrapper.

#include <cstdio>

#include <tolua++.h>

#include "core/ScriptCallGuard.h"
#include "world/QXFlower.h"
#include "world/QXShape.h"
#include "world/QXTerrainChunk.h"
#include "world/QXWater.h"

namespace {

// The class of a shape that lays out its own arrays, or null.
const char* ownLayoutClass(const QXShape* shape)
{
    if (dynamic_cast<const QXTerrainChunk*>(shape))
        return "QXTerrainChunk";
    if (dynamic_cast<const QXFlower*>(shape))
        return "QXFlower";
    if (dynamic_cast<const QXWater*>(shape))
        return "QXWater";
    return nullptr;
}

// Upvalue 1: the member's wrapper; upvalue 2: its name.
int refusedOnOwnLayout(lua_State* L)
{
    tolua_Error err;
    if (tolua_isusertype(L, 1, "QXShape", 0, &err)) {
        const auto* shape = static_cast<const QXShape*>(tolua_tousertype(L, 1, nullptr));
        if (const char* owner = shape ? ownLayoutClass(shape) : nullptr) {
            char message[160];
            std::snprintf(message, sizeof message, "'%s' is refused on a %s: it lays out its own geometry",
                          lua_tostring(L, lua_upvalueindex(2)), owner);
            tolua_error(L, message, nullptr);
            return 0;
        }
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

struct Refused {
    const char* className;
    const char* members[8];
};

const Refused kRefused[] = {
    {"QXShape", {"clearAll", "setSize", "drawLine", "drawTriangle", "drawRect", "drawColorRect", "drawCircle"}},
    {"QXShape3D", {"drawLine3D", "drawTriangle3D", "drawAxisBox", "drawBoundBox"}},
    {"QXShapeImage", {"drawImage"}},
};

}  // namespace

int tolua_world_shape_refusals_open(lua_State* L)
{
    for (const Refused& entry : kRefused) {
        luaL_getmetatable(L, entry.className);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        for (const char* member : entry.members) {
            if (!member)
                break;
            lua_pushstring(L, member);
            lua_rawget(L, -2);
            if (!lua_iscfunction(L, -1)) {
                lua_pop(L, 1);
                continue;
            }
            lua_pushstring(L, member);
            ScriptCallGuard::push<&refusedOnOwnLayout>(L, member, 2);
            lua_pushstring(L, member);
            lua_insert(L, -2);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
    return 0;
}
