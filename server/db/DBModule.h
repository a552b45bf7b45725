#pragma once

class EngineModules;

// The document store's registration entry: its script functions in the
// server's state.
void registerServerDBModule(EngineModules& modules);
