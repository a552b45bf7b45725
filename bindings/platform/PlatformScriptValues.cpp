// QXPlatform's operations whose result is a script value of their own: an
// object pushed under a type chosen at run time (typeTransform) and a
// script's bytes (getScriptData). Written by hand: the generator cannot push
// either.

#include <string>

#include "core/QXObject.h"
#include "core/ScriptStore.h"
#include "platform/win32/QXPlatform.h"
#include "tolua++.h"

namespace {

QXPlatform* checkSelf(lua_State* L, const char* name)
{
    auto* self = static_cast<QXPlatform*>(tolua_tousertype(L, 1, nullptr));
    if (!self) {
        std::string message = std::string("invalid 'self' in function '") + name + "'";
        tolua_error(L, message.c_str(), nullptr);
    }
    return self;
}

// The object under the given type when it is of that type or derives from
// it; otherwise as light userdata (nil for none).
int typeTransform(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "QXPlatform", 0, &err) || !tolua_isusertype(L, 2, "QXObject", 0, &err) ||
        !tolua_isusertype(L, 3, "QXObject::Type", 0, &err) || !tolua_isnoobj(L, 4, &err)) {
        tolua_error(L, "#ferror in function 'typeTransform'.", &err);
        return 0;
    }
    QXPlatform* self = checkSelf(L, "typeTransform");
    auto* object = static_cast<QXObject*>(tolua_tousertype(L, 2, nullptr));
    auto* type = static_cast<const QXObject::Type*>(tolua_tousertype(L, 3, nullptr));
    if (self->typeTransform(object, type)) {
        // A type the script API does not know is pushed as the root class.
        luaL_getmetatable(L, type->name.c_str());
        const bool known = !lua_isnil(L, -1);
        lua_pop(L, 1);
        tolua_pushusertype(L, object, known ? type->name.c_str() : "QXObject");
    } else if (object)
        lua_pushlightuserdata(L, object);
    else
        lua_pushnil(L);
    return 1;
}

// The stored script's text, nil when the store has none by that name.
int getScriptData(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "QXPlatform", 0, &err) || !tolua_isstring(L, 2, 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        tolua_error(L, "#ferror in function 'getScriptData'.", &err);
        return 0;
    }
    QXPlatform* self = checkSelf(L, "getScriptData");
    const ScriptData* data = self->getScriptData(tolua_tostring(L, 2, nullptr));
    if (data && data->data && data->length >= 0)
        lua_pushlstring(L, data->data, static_cast<size_t>(data->length));
    else
        lua_pushnil(L);
    return 1;
}

}  // namespace

int tolua_platform_script_values_open(lua_State* L)
{
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_beginmodule(L, "QXPlatform");
    tolua_function(L, "typeTransform", typeTransform);
    tolua_function(L, "getScriptData", getScriptData);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
