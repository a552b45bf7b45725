#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/QXRandom.h"
#include "core/QXScheduler.h"
#include "core/QXXMLTree.h"
#include "display/QXDisplayContainer.h"
#include "particles/ParticlesModule.h"
#include "particles/QXParticleEmitter.h"
#include "particles/QXParticleSystem.h"
#include "tests/support/TestModules.h"

namespace particles_test {

// The frame clock and a visible parent: a system advances only under one.
struct ParticleWorld {
    ParticleWorld()
    {
        registerParticlesModule(testModules());
        QXRandom::seed(20261214);
    }
    ~ParticleWorld() { root.removeChildren(); }

    template <class System>
    std::unique_ptr<System> add(System* system)
    {
        root.addChild(system);
        return std::unique_ptr<System>(system);
    }
    void frame(float ms) { scheduler.advance(ms); }

    QXScheduler scheduler;
    QXDisplayContainer root;
};

// A system of the class under the world's root, with an emitter of the kind,
// the quota and a fixed life, restarted and in the scheduler.
template <class System = QXParticleSystem>
std::unique_ptr<System> makeSystem(ParticleWorld& world, const std::string& kind, int quota, float life)
{
    auto system = world.add(System::createObj());
    system->quota = quota;
    system->time_to_live_min = life;
    system->time_to_live_max = life;
    system->setEmitter(QXParticleSystem::createEmitter(kind));
    system->initTotalParticles();
    return system;
}

// A listener or callback that deletes the system it hears, as a script's may.
struct Deleter {
    QXParticleSystem* target = nullptr;
    int calls = 0;
    void on(void*)
    {
        ++calls;
        delete target;
        target = nullptr;
    }
    QXFunction fn() { return QXFunction::fromMethod(this, &Deleter::on); }
};

// A document made from text; the caller keeps it while cursors live.
inline std::unique_ptr<QXXMLTree> parse(const std::string& text)
{
    auto tree = std::make_unique<QXXMLTree>();
    tree->loadText(text);
    return tree;
}

// Frames of 60 a second whose elapsed time gathers to a step every second frame.
constexpr float kFrame60 = 16.6667f;

}  // namespace particles_test
