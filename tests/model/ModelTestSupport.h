#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "assets/QXAssets.h"
#include "assets/QXStepLoader.h"
#include "core/QXByteArray.h"
#include "core/QXScheduler.h"
#include "model/ModelModule.h"
#include "render/null/NullContext.h"
#include "tests/assets/FakeLoader.h"
#include "tests/support/TestModules.h"

namespace model_test {

using assets_test::FakeNetwork;

inline std::shared_ptr<QXByteArray> bytesOf(const std::string& data)
{
    auto bytes = std::make_shared<QXByteArray>();
    bytes->init(static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), bytes->data());
    return bytes;
}

// Counts the calls of a listener.
struct Counter {
    int calls = 0;
    void on(void*) { ++calls; }
    QXFunction fn() { return QXFunction::fromMethod(this, &Counter::on); }
};

// The frame machinery models load in: the scheduler (with the step loader in
// its set, as the stage puts it), the asset queue on a fake network that
// serves the fixture writer's files, and the null device.
struct ModelEngine {
    ModelEngine() : context(64, 64)
    {
        registerModelModule(testModules());
        assets.useModules(testModules());
        assets_test::useFakeLoaders(assets, net);
        scheduler.addAnimatable(&stepLoader);
    }
    // The asset queue leaves the objects it built to the purge: deleted here.
    ~ModelEngine()
    {
        scheduler.removeAnimatable(&stepLoader);
        for (auto* table : {&assets.Meshes, &assets.Skeletons, &assets.AnimationSets}) {
            for (auto& entry : *table)
                delete entry.second;
            table->clear();
        }
    }

    void frame(float ms = 16.0f) { scheduler.advance(ms); }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame();
    }
    // Counts the calls of a listener.
    struct Counter {
        int calls = 0;
        void on(void*) { ++calls; }
        QXFunction fn() { return QXFunction::fromMethod(this, &Counter::on); }
    };

    // Runs frames until done() holds; false after 200 frames.
    bool pumpUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 200 && !done(); ++i)
            frame();
        return done();
    }

    NullContext context;
    QXScheduler scheduler;
    QXStepLoader stepLoader;
    QXAssets assets;
    FakeNetwork net;
};

}  // namespace model_test
