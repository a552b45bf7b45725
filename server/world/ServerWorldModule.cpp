/*
 * Adds the server script package that installs the world functions, if the module registry lets
 * this module enter.
 */
#include "server/world/ServerWorldModule.h"

#include "core/EngineModules.h"
#include "server/world/ServerWorldScriptApi.h"

void registerServerWorldModule(EngineModules& modules)
{
    if (!modules.enter("server/world"))
        return;
    modules.addServerScriptPackage("world", [](lua_State* L) {
        registerServerWorldScriptApi(L);
        return 0;
    });
}
