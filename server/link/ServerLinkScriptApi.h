#pragma once

#include <memory>

class ServerLink;
struct lua_State;

// The link's globals in a server state: ring sizes and the rate limiter,
// message templates and the send functions, objects and connections. Makes
// the run's session (kept by the state, ended when it closes) and enters its
// message dispatch into the server's loop.
void registerServerLinkScriptApi(lua_State* L, const std::shared_ptr<ServerLink>& link);
