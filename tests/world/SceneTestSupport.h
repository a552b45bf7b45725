#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "assets/QXAssets.h"
#include "assets/QXStepLoader.h"
#include "core/QXFunction.h"
#include "core/QXObjEvent.h"
#include "core/QXScheduler.h"
#include "core/QXXML.h"
#include "render/null/NullContext.h"
#include "tests/support/TestModules.h"
#include "world/QXMap.h"
#include "world/QXScene.h"
#include "world/QXTerrain.h"
#include "world/WorldModule.h"

namespace scene_test {

// Counts the calls of a listener.
struct Counter {
    int calls = 0;
    void on(void*) { ++calls; }
    QXFunction fn() { return QXFunction::fromMethod(this, &Counter::on); }
};

// The frame machinery scenes load in: the scheduler with the step loader in
// its set, the asset queue reading local files, the null device.
struct SceneEngine {
    SceneEngine() : context(64, 64)
    {
        registerWorldModule(testModules());
        assets.useModules(testModules());
        scheduler.addAnimatable(&stepLoader);
    }
    // The asset queue leaves what it built to the purge: deleted here.
    ~SceneEngine()
    {
        scheduler.removeAnimatable(&stepLoader);
        for (auto* table : {&assets.Maps, &assets.TerrainObjs, &assets.Meshes}) {
            for (auto& entry : *table)
                delete entry.second;
            table->clear();
        }
        for (auto& entry : assets.XMLs)
            delete entry.second;
        assets.XMLs.clear();
    }

    void frame(float ms = 16.0f) { scheduler.advance(ms); }
    // Runs frames until done() holds; false after 400 frames.
    bool pumpUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 400 && !done(); ++i)
            frame();
        return done();
    }

    NullContext context;
    QXScheduler scheduler;
    QXStepLoader stepLoader;
    QXAssets assets;
};

}  // namespace scene_test
