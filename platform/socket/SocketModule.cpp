#include "platform/socket/SocketModule.h"

#include "core/EngineModules.h"
#include "link/LinkPeer.h"
#include "platform/socket/Win32Socket.h"
#include "platform/win32/QXPlatformServices.h"

void registerSocketModule(EngineModules& modules)
{
    if (!modules.enter("platform/socket"))
        return;
    // The server's end is looked up when a socket is made: the library that
    // provides it registers later, in its own layer.
    const EngineModules* from = &modules;
    modules.provide(QXSocketService{[from]() -> QXSocket* {
        const LinkPeerService* link = from->find<LinkPeerService>();
        return new Win32Socket(link ? link->peer : nullptr);
    }});
}
