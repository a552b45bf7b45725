#pragma once

class EngineModules;

// The script API's registration entry: the member packages of every class
// group, opened into the client state by registerScriptApi.
void registerBindingsModule(EngineModules& modules);
