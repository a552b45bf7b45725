#pragma once

class EngineModules;

// The class tables of particles and effects. Enters the model area first.
void registerParticlesBindings(EngineModules& modules);
