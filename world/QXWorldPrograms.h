#pragma once

#include <vector>

#include "world/QXProgramWarmService.h"

class QXScene;

// Which programs a loaded scene's draws will ask for: its terrain chunks,
// waters, flowers and the entities of its scene objects, each through the
// selection its own draw makes, under the renderer's present settings and
// for any camera (a camera can switch lamp and fog on or off per object).
// Main thread only.
class QXWorldPrograms {
public:
    // Polls past the end of a load stop after this many frames: a part that
    // never arrives (a missing mesh file) leaves its programs to first use.
    static constexpr int kMaxPolls = 1800;

    // Sorted, each once. Parts not read yet (a block or a mesh still
    // loading) add nothing.
    static std::vector<int> gather(QXScene& scene);
    // The parts gather reads that are ready (chunks inited, scene objects'
    // entities with their render chunks built), and how many there are.
    static int readyParts(QXScene& scene, int* total = nullptr);
    // A source of the scene's programs for the warm-up service: it gathers
    // again whenever one more part is ready, names only what it did not name
    // before, and is done once every part is ready, after kMaxPolls polls, or
    // when the scene is gone.
    static QXProgramWarmService::Source sourceOf(QXScene& scene);
    // Hands sourceOf(scene) to the warm-up service of the modules the stage
    // runs with; nothing without a stage or without the service.
    static void warmAtLoad(QXScene& scene);
};
