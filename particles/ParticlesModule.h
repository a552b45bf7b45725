#pragma once

class EngineModules;

// Particles: the type records of particle systems, their emitters and
// affectors, so that scripts and files create them by name; and the
// particle recordings' cache for the asset dump and the resource purge.
void registerParticlesModule(EngineModules& modules);
