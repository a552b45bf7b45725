#pragma once

class EngineModules;

// The server's link: offers the client's socket the server's end of the
// link (LinkPeerService) and opens the link's globals in the server state.
void registerServerLinkModule(EngineModules& modules);
