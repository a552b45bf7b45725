#pragma once

class EngineModules;

// The core library's registration entry: the type records of the object
// model, scheduler, events and data holders.
void registerCoreModule(EngineModules& modules);
