#pragma once

class EngineModules;

// The class tables of the UI components. Enters the display area first.
void registerUIBindings(EngineModules& modules);
