#pragma once

class EngineModules;

// The widget layer's registration entry: the type records of its classes,
// and the overlays the lower layers show through it (the stage's statistics,
// the asset queue's load statistics). Enters the display list first.
void registerUIModule(EngineModules& modules);
