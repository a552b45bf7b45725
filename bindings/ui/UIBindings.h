#pragma once

class EngineModules;

// The script API of the UI components. Enters the display area and the
// widget layer first.
void registerUIBindings(EngineModules& modules);
