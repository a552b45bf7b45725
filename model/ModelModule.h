#pragma once

class EngineModules;

// Models: the type records of the 3D sprite, 3D object and movable, the
// asset builders of ".mesh" and ".skeleton" files, and the reader of
// animation-set texts.
void registerModelModule(EngineModules& modules);
