#include "server/link/ServerLinkModule.h"

#include <memory>

#include "core/EngineModules.h"
#include "link/LinkPeer.h"
#include "server/link/ServerLink.h"
#include "server/link/ServerLinkScriptApi.h"

void registerServerLinkModule(EngineModules& modules)
{
    if (!modules.enter("server/link"))
        return;
    // One per engine: the socket and every server run of this engine share it.
    auto link = std::make_shared<ServerLink>();
    modules.provide(LinkPeerService{link});
    modules.addServerScriptPackage("link", [link](lua_State* L) {
        registerServerLinkScriptApi(L, link);
        return 0;
    });
}
