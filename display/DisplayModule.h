#pragma once

class EngineModules;

// The display list's registration entry: the type records of its classes.
void registerDisplayModule(EngineModules& modules);
