#pragma once

class EngineModules;

// The class tables of the models and characters. Enters the display area
// (and with it core and render) first.
void registerModelBindings(EngineModules& modules);
