#pragma once

class EngineModules;

// The script API of the display list: its class tables, then the package of
// their members (with the members of the renderer's classes). Enters the core
// and render areas first.
void registerDisplayBindings(EngineModules& modules);
