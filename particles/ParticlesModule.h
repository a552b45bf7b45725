#pragma once

class EngineModules;

// Particles: the type records of particle systems, their emitters and
// affectors, so that scripts and files create them by name.
void registerParticlesModule(EngineModules& modules);
