#pragma once

class EngineModules;

// Enters the character classes' type records (entities, default entities,
// avatars, avatar sets, roles, the main role) after the model library's.
void registerCharacterModule(EngineModules& modules);
