#include "bindings/ScriptApi.h"

#include "bindings/ScriptCast.h"
#include "bindings/ScriptClasses.h"
#include "bindings/ScriptOwnership.h"
#include "bindings/ScriptTypes.h"
#include "core/EngineModules.h"
#include "core/ScriptCallGuard.h"
#include "core/ScriptClassName.h"
#include "tolua++.h"

namespace {

// tolua.isnull(value): true for nil and for a script value whose object is
// gone (deleted objects leave their values cleared). The packaged runtime
// predates this member of the tolua table, so it is added here.
int toluaIsNull(lua_State* L)
{
    void** slot = static_cast<void**>(lua_touserdata(L, 1));
    lua_pushboolean(L, lua_isnil(L, 1) || (slot && !lua_islightuserdata(L, 1) && *slot == nullptr));
    return 1;
}

void addMissingRuntimeMembers(lua_State* L)
{
    lua_getglobal(L, "tolua");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "isnull");
        const bool present = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!present) {
            ScriptCallGuard::push<&toluaIsNull>(L, "isnull");
            lua_setfield(L, -2, "isnull");
        }
    }
    lua_pop(L, 1);
}

}  // namespace

int registerScriptApi(lua_State* L, const EngineModules& modules)
{
    tolua_open(L);
    addMissingRuntimeMembers(L);
    ScriptOwnership::install(L);
    ScriptCast::install(L);
    // Before any script can reach a record: what class a value is handed
    // over as reads these, never a record's fields.
    ScriptClassName::noteRegistered();
    registerScriptTypes(L);
    // Each area enters its class tables first (enterScriptClasses), then the
    // packages that add members to them.
    for (const EngineModules::ScriptPackage& package : modules.scriptPackages())
        package.open(L);
    return 1;
}

int scriptClassCount(lua_State* L)
{
    return enteredScriptClassCount(L);
}
