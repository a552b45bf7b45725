#pragma once

class EngineModules;

// Effects: enters the effect classes' type records after the character and
// particles libraries' and installs the effect pool's maker.
void registerEffectsModule(EngineModules& modules);
