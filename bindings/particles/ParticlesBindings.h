#pragma once

class EngineModules;

// The script API of particles, and the class tables of effects. Enters the
// model area and the particles library first.
void registerParticlesBindings(EngineModules& modules);
