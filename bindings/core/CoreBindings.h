#pragma once

class EngineModules;

// The script API of the core classes (objects, events, tweens, the scheduler,
// function handles, byte arrays, script vectors, the core value types): their
// class tables, then the packages of their members.
void registerCoreBindings(EngineModules& modules);
