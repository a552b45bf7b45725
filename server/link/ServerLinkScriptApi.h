#pragma once

#include <memory>

class ServerLink;
class ServerLinkSession;
struct lua_State;

// The link's globals in a server state: ring sizes and the rate limiter,
// message templates and the send functions, objects and connections. Makes
// the run's session (kept by the state, ended when it closes) and enters its
// message dispatch into the server's loop.
void registerServerLinkScriptApi(lua_State* L, const std::shared_ptr<ServerLink>& link);

// The session the link's package made in this state; null before it opened
// (a package that needs it opens after the link's). Shared, so a package
// keeping it can rely on the objects and ids outliving its own clean-up,
// whichever the state closes first.
std::shared_ptr<ServerLinkSession> serverLinkSessionOf(lua_State* L);

// The server's script-number readers: a number saturated to 32 bits (a
// non-number raises the argument error), or read leniently as 0.
int serverLinkCheckInt(lua_State* L, int index);
int serverLinkLenientInt(lua_State* L, int index);
