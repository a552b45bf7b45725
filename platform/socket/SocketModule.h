#pragma once

class EngineModules;

// The client's socket: answers QXPlatform::createSocket with a socket on the
// in-process link to the server's end that the modules provide.
void registerSocketModule(EngineModules& modules);
