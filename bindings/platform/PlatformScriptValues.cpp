// QXPlatform's operations whose result is a script value of their own: an
// object pushed under a type chosen at run time (typeTransform), a script's
// bytes (getScriptData) and a configuration that lives as long as its script
// value (loadConfig). Written by hand: the generator cannot push them. Also
// the values of the asset queue's documents, configurations, line lists and
// byte arrays, cleared when the queue frees what they point at.

#include <string>

#include "assets/QXAssets.h"
#include "bindings/BindingSupport.h"
#include "bindings/GuardedRegistration.h"
#include "bindings/ScriptHost.h"
#include "bindings/ScriptObjectTracker.h"
#include "bindings/ScriptWeakTables.h"
#include "core/QXConfigFile.h"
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
// it; otherwise a light userdata of its address (nil for none), which no
// member of any class accepts as its self.
int typeTransform(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "QXPlatform", 0, &err) || !scriptObjectArg(L, 2, "QXObject", 0, &err) ||
        !scriptObjectArg(L, 3, "QXObject::Type", 0, &err) || !tolua_isnoobj(L, 4, &err)) {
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
    } else if (object) {
        lua_pushlightuserdata(L, object);
    } else {
        lua_pushnil(L);
    }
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

// Configurations that loadConfig made: scripts can neither delete them nor
// hand them to a collector, so each one lives as long as its script value.
// A registry table with weak keys maps the value to a small keeper whose
// finaliser frees the configuration; once the script can no longer reach the
// value, the entry goes and the keeper with it. A script that reads its
// settings each time a page opens so keeps no copy per call.
const char kKeptConfigs[] = "qx.keptConfigs";

int freeKeptConfig(lua_State* L)
{
    auto** slot = static_cast<QXConfigFile**>(lua_touserdata(L, 1));
    if (slot && *slot) {
        // The debug library reaches the keeper, so its finaliser may be run
        // by hand while the script still holds the configuration: the value
        // reads as deleted from then on rather than pointing at freed memory.
        ScriptObjectTracker::forgetValue(L, *slot, "QXConfigFile");
        delete *slot;
        *slot = nullptr;
    }
    return 0;
}

// Expects the configuration's script value on top of the stack.
void keepConfig(lua_State* L, QXConfigFile* config)
{
    ScriptWeakTables::pushRegistered(L, kKeptConfigs);
    lua_pushvalue(L, -2);
    auto** slot = static_cast<QXConfigFile**>(lua_newuserdata(L, sizeof(QXConfigFile*)));
    *slot = config;
    lua_newtable(L);
    ScriptCallGuard::push<&freeKeptConfig>(L, "__gc");
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

int loadConfig(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "QXPlatform", 0, &err) || !tolua_isstring(L, 2, 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        tolua_error(L, "#ferror in function 'loadConfig'.", &err);
        return 0;
    }
    QXPlatform* self = checkSelf(L, "loadConfig");
    QXConfigFile* config = self->loadConfig(tolua_tostring(L, 2, nullptr));
    tolua_pushusertype(L, config, "QXConfigFile");
    if (config)
        keepConfig(L, config);
    return 1;
}

void onAssetFreed(void* address, const char* rootType)
{
    if (lua_State* L = ScriptHost::state())
        ScriptObjectTracker::forgetValue(L, address, rootType);
}

}  // namespace

int tolua_platform_script_values_open(lua_State* L)
{
    static const int observer = QXAssets::freeObservers().add(&onAssetFreed);
    (void)observer;
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_beginmodule(L, "QXPlatform");
    guardedregistration::function<&typeTransform>(L, "typeTransform");
    guardedregistration::function<&getScriptData>(L, "getScriptData");
    guardedregistration::function<&loadConfig>(L, "loadConfig");
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
