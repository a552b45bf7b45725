/*
 * Defers the script API's registration to a package callback, which also adds a journal fold to
 * the server's save steps.
 */
#include "server/db/DBModule.h"

#include "core/EngineModules.h"
#include "server/core/Server.h"
#include "server/db/DBScriptApi.h"

void registerServerDBModule(EngineModules& modules)
{
    if (!modules.enter("server/db"))
        return;
    modules.addServerScriptPackage("db", [](lua_State* L) {
        registerDBScriptApi(L);
        // A state without a server still gets the functions, just no save step.
        if (Server* server = Server::of(L))
            server->addSaveStep([L] { foldDBStores(L); });
        return 0;
    });
}
