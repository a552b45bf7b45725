// Effect systems: effect files read once per url and copied after, the
// writer's document, the time line with its play-out, the particle-system
// list, and the lifetime faults (recycling frees once, the definition cache
// and every pointer an effect does not own read null once their object goes).
#include "tests/effects/EffectTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "character/QXAvatar.h"
#include "character/QXEffectPool.h"
#include "character/QXEntity.h"
#include "core/QXDisposePool.h"
#include "core/QXLifetime.h"
#include "core/QXObjEvent.h"
#include "core/QXWeakRef.h"
#include "effects/QXParticleGroup.h"
#include "effects/QXParticleSystemEntity.h"
#include "model/QXSkeleton.h"
#include "particles/QXParticleSystemRender.h"
#include "particles/QXParticleTemplete.h"
#include "particles/QXParticleTempleteCache.h"
#include "platform/sound/QXSound.h"
#include "platform/sound/QXSoundManager.h"
#include "render/QXCamera.h"
#include "render/QXRenderContext.h"
#include "tests/support/CostAtScale.h"

using namespace effects_test;

namespace {

// An owner that counts the effects that told it they finished.
class Holder : public QXObj3D {
public:
    int effectFinished(QXObject* effect) override
    {
        finished.push_back(effect);
        return 1;
    }
    std::vector<QXObject*> finished;
};

std::vector<std::string> systemNames(QXEffectSystem& effect)
{
    std::vector<std::string> names;
    for (int i = 0; i < effect.getParticleCount(); ++i)
        names.push_back(effect.getParticle(i)->name);
    return names;
}

// A billboard system named name, in group, added by the effect's list call.
QXParticleSystem* addNamed(QXEffectSystem& effect, const std::string& name, const std::string& group = "")
{
    QXParticleSystem* system = QXParticleSystemRender::createObj();
    system->name = name;
    system->mGroupName = group;
    effect.addParticleSystem(system);
    return system;
}

}  // namespace

TEST(EffectFiles, ReadsSettingsSystemsAndGroups)
{
    EffectEngine engine;
    std::unique_ptr<QXEffectSystem> effect(engine.load("fx/hit.effect"));
    ASSERT_TRUE(effect->isInited());
    EXPECT_FLOAT_EQ(effect->duration, 1.5f);
    EXPECT_FLOAT_EQ(effect->mTimeScale, 2.0f);
    EXPECT_EQ(effect->mBindPartName, "weapon");
    EXPECT_EQ(effect->mBindBoneName, "elbow");
    EXPECT_EQ(effect->mGhostCount, 3u);
    EXPECT_EQ(effect->mGhostColour, 255u);
    // Elements the file leaves out keep their values.
    EXPECT_FLOAT_EQ(effect->mFlowSpeedX, 0.5f);
    EXPECT_EQ(effect->mRibbonSpace, 50u);
    EXPECT_EQ(systemNames(*effect), (std::vector<std::string>{"Spark", "Smoke", "Tail"}));
    QXParticleSystem* spark = effect->getParticle(0);
    EXPECT_TRUE(spark->isTypeOf(&QXParticleSystemRender::sType));
    EXPECT_EQ(spark->getParent(), effect.get());
    EXPECT_EQ(spark->getOwner(), effect.get());
    EXPECT_EQ(spark->getResUrl(), "fx/spark.particle");
    EXPECT_FLOAT_EQ(spark->getPositionZ(), 3.0f);
    EXPECT_FLOAT_EQ(spark->getRotationZ(), 90.0f);
    EXPECT_FLOAT_EQ(effect->getParticle(1)->getScaleZ(), 2.0f);
    // The turned group keeps a matrix its members follow; the plain one
    // (an identity outside editor mode) keeps none.
    ASSERT_EQ(effect->getParticleGroupCount(), 2);
    QXParticleGroup* burst = effect->getParticleGroup(0);
    ASSERT_NE(burst->getMatrix(), nullptr);
    EXPECT_EQ(burst->systems.size(), 2u);
    EXPECT_EQ(spark->getExternalMatrix(), burst->getMatrix());
    EXPECT_EQ(effect->getParticle(1)->getExternalMatrix(), nullptr);
    EXPECT_EQ(effect->getParticleGroup(1)->getMatrix(), nullptr);
    EXPECT_EQ(effect->getParticleGroup(2), nullptr);
    EXPECT_EQ(effect->getParticleGroup(-1), nullptr);
    EXPECT_EQ(effect->getParticle(3), nullptr);
    EXPECT_EQ(effect->getParticle(-1), nullptr);
}

// The second effect of a url copies the first: the document it would read
// is swapped for an empty one, and it still ends with the same systems,
// groups and settings.
TEST(EffectFiles, TheSecondEffectOfAUrlCopiesTheDefinitionWithoutReadingTheDocument)
{
    EffectEngine engine;
    std::unique_ptr<QXEffectSystem> first(engine.load("fx/hit.effect"));
    ASSERT_EQ(first->getParticleCount(), 3);
    std::unique_ptr<QXXML> original(engine.assets.XMLs["fx/hit.effect"]);
    auto empty = std::make_unique<QXXMLTree>();
    empty->init("effect");
    engine.assets.XMLs["fx/hit.effect"] = empty.get();

    std::unique_ptr<QXEffectSystem> second(engine.load("fx/hit.effect"));
    ASSERT_TRUE(second->isInited());
    EXPECT_EQ(systemNames(*second), systemNames(*first));
    EXPECT_EQ(second->getParticleGroupCount(), first->getParticleGroupCount());
    EXPECT_EQ(second->getParticle(2)->getExternalMatrix(), second->getParticleGroup(0)->getMatrix());
    EXPECT_NE(second->getParticleGroup(0)->getMatrix(), first->getParticleGroup(0)->getMatrix());
    EXPECT_EQ(savedText(*second), savedText(*first));

    // Once the definition is deleted the cache forgets it: the next effect
    // reads the document (the empty one now) instead of a freed effect.
    first.reset();
    std::unique_ptr<QXEffectSystem> third(engine.load("fx/hit.effect"));
    EXPECT_TRUE(third->isInited());
    EXPECT_EQ(third->getParticleCount(), 0);
    EXPECT_EQ(QXEffectDefinitions::find("fx/hit.effect"), third.get());
    engine.assets.XMLs["fx/hit.effect"] = original.release();
}

TEST(EffectFiles, SetEffectWithItsOwnUrlChangesNothing)
{
    EffectEngine engine;
    for (bool definition : {true, false}) {
        std::unique_ptr<QXEffectSystem> other;
        if (!definition)
            other.reset(engine.load("fx/hit.effect"));
        std::unique_ptr<QXEffectSystem> effect(engine.load("fx/hit.effect"));
        EXPECT_EQ(QXEffectDefinitions::find("fx/hit.effect") == effect.get(), definition);
        effect->setEffect("fx/hit.effect", false);
        engine.frames(3);
        EXPECT_EQ(effect->getParticleCount(), 3) << definition;
        EXPECT_EQ(effect->getParticleGroup(0)->systems.size(), 2u) << definition;
        effect.reset();
        other.reset();
        QXEffectDefinitions::clear();
    }
}

// Written, read back from the written text, and written again: the same
// document. Particle entries are named by each system's display name, with
// the extension of its kind, whatever file it was loaded from.
TEST(EffectFiles, SavedThenReloadedGivesTheSameDocument)
{
    EffectEngine engine;
    std::unique_ptr<QXEffectSystem> effect(engine.load("fx/hit.effect"));
    effect->mFlyingLength = 12.7f;
    const std::string text = savedText(*effect);
    EXPECT_NE(text.find("file=\"Spark.particle\" group=\"burst\" name=\"Spark\""), std::string::npos) << text;
    EXPECT_NE(text.find("file=\"Tail.particle\" group=\"burst\" name=\"Tail\""), std::string::npos) << text;
    EXPECT_NE(text.find("flyingLength=\"12\""), std::string::npos);
    EXPECT_NE(text.find("interval=\"0.13\""), std::string::npos);
    // The unnamed group has members but no name, the plain one no members:
    // neither is written.
    EXPECT_EQ(text.find("name=\"plain\""), std::string::npos);

    engine.serve("fx/copy.effect", text);
    std::unique_ptr<QXEffectSystem> reloaded(engine.load("fx/copy.effect"));
    ASSERT_TRUE(reloaded->isInited());
    EXPECT_EQ(savedText(*reloaded), text);

    // An entity system is written with its own extension.
    engine.serve("fx/glow.effect", "<effect><particle file=\"thing.particlex\" name=\"Glow\"/></effect>");
    std::unique_ptr<QXEffectSystem> entity(engine.load("fx/glow.effect"));
    ASSERT_EQ(entity->getParticleCount(), 1);
    EXPECT_NE(savedText(*entity).find("file=\"Glow.particlex\""), std::string::npos) << savedText(*entity);
}

TEST(EffectTimeLine, PlaysOutOnceAfterDelayPlusDurationAndTellsTheOwnerOnce)
{
    EffectEngine engine;
    Holder holder;
    std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
    Counter playouts;
    effect->addEventListener(QXObjEvent::OBJ_PLAYOUT, playouts.fn());
    effect->delay = 1.0f;
    effect->duration = 2.0f;
    effect->owner = &holder;
    effect->replay();
    float elapsedAtPlayOut = -1.0f;
    for (int i = 0; i < 50; ++i) {
        engine.frame(100.0f);
        if (playouts.calls == 1 && elapsedAtPlayOut < 0.0f)
            elapsedAtPlayOut = effect->mElapsed;
    }
    EXPECT_EQ(playouts.calls, 1);
    EXPECT_GT(elapsedAtPlayOut, 3.0f);
    EXPECT_LE(elapsedAtPlayOut, 3.1001f);
    ASSERT_EQ(holder.finished.size(), 1u);
    EXPECT_EQ(holder.finished[0], effect.get());
    EXPECT_FALSE(effect->isVisible());
    EXPECT_FALSE(engine.scheduler.hasAnimatable(effect.get()));
    EXPECT_EQ(effect->getOwner(), nullptr);

    // An endless effect never plays out.
    std::unique_ptr<QXEffectSystem> endless(QXEffectSystem::createObj());
    endless->addEventListener(QXObjEvent::OBJ_PLAYOUT, playouts.fn());
    endless->replay();
    engine.frames(100);
    EXPECT_EQ(playouts.calls, 1);
}

// A listener of the end or of the dispose may delete the effect: it does
// nothing more to itself then.
TEST(EffectTimeLine, AnEffectDeletedByItsListenerDoesNothingMore)
{
    EffectEngine engine;
    struct Deleter {
        QXEffectSystem* target = nullptr;
        int calls = 0;
        void on(void*)
        {
            ++calls;
            delete target;
            target = nullptr;
        }
    };
    for (int type : {QXObjEvent::OBJ_PLAYOUT, QXObjEvent::OBJ_DISPOSE}) {
        Holder holder;
        Deleter deleter;
        deleter.target = QXEffectSystem::createObj();
        QXWeakRef<QXEffectSystem> alive(deleter.target);
        alive->addEventListener(type, QXFunction::fromMethod(&deleter, &Deleter::on));
        alive->duration = 0.1f;
        alive->owner = &holder;
        alive->replay();
        if (type == QXObjEvent::OBJ_PLAYOUT)
            alive->advance(200.0f);
        else
            alive->dispose();
        EXPECT_EQ(deleter.calls, 1) << type;
        EXPECT_FALSE(alive) << type;
        EXPECT_TRUE(holder.finished.empty()) << type;
    }
}

// Systems under an effect wait while the effect is in its delay and run on
// its clock: scale 2 times the owner's play speed 0.5 is the real rate.
TEST(EffectTimeLine, SystemsWaitForTheDelayAndRunOnTheEffectClock)
{
    EffectEngine engine;
    QXAvatar owner;
    owner.setPlaySpeed(0.5f);
    std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
    QXParticleSystem* system = addNamed(*effect, "s");
    system->setEmitter(QXParticleSystem::createEmitter("point"));
    effect->mTimeScale = 2.0f;
    effect->delay = 0.5f;
    effect->duration = 5.0f;
    effect->owner = &owner;
    effect->replay();
    engine.frames(2);
    EXPECT_FLOAT_EQ(system->mElapsed, 0.0f);
    for (int i = 0; i < 40; ++i)
        engine.frame(25.0f);
    EXPECT_GT(effect->mElapsed, 0.5f);
    EXPECT_NEAR(effect->mElapsed, 1.03f, 0.05f);
    EXPECT_GT(system->mElapsed, 0.0f);
    EXPECT_LT(system->mElapsed, effect->mElapsed - 0.4f);
    effect->stop();
}

// A time scale a script sets to NaN or an infinity for a few frames stops
// the clocks for those frames; set back, the effect and its systems run on
// (a NaN clock never reached its end again).
TEST(EffectTimeLine, ANonFiniteTimeScaleStopsTheClocksOnlyWhileItLasts)
{
    for (float scale : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity()}) {
        EffectEngine engine;
        std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
        QXParticleSystem* system = addNamed(*effect, "s");
        system->setEmitter(QXParticleSystem::createEmitter("point"));
        effect->duration = 5.0f;
        effect->replay();
        engine.frames(2);
        effect->mTimeScale = scale;
        for (int i = 0; i < 3; ++i)
            engine.frame(25.0f);
        effect->mTimeScale = 1.0f;
        for (int i = 0; i < 20; ++i)
            engine.frame(25.0f);
        EXPECT_TRUE(std::isfinite(effect->mElapsed)) << scale;
        EXPECT_TRUE(std::isfinite(system->mElapsed)) << scale;
        EXPECT_NEAR(effect->mElapsed, 0.5f, 0.1f) << scale;
        EXPECT_GT(system->mElapsed, 0.3f) << scale;
        effect->stop();
    }
}

TEST(EffectList, SwitchParticleSystemMovesOneEntry)
{
    struct Case {
        int from, to;
        bool moved;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {0, -1, true, {"b", "c", "a"}},  {0, 2, true, {"b", "c", "a"}},  {0, 1, true, {"b", "a", "c"}},
        {2, 0, true, {"c", "a", "b"}},   {1, 7, true, {"a", "c", "b"}},  {2, 2, false, {"a", "b", "c"}},
        {-1, 0, false, {"a", "b", "c"}}, {3, 0, false, {"a", "b", "c"}},
    };
    EffectEngine engine;
    for (const Case& c : cases) {
        std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
        for (const char* name : {"a", "b", "c"})
            addNamed(*effect, name);
        EXPECT_EQ(effect->switchParticleSystem(c.from, c.to), c.moved) << c.from << " " << c.to;
        EXPECT_EQ(systemNames(*effect), c.order) << c.from << " " << c.to;
        // The display children keep their order.
        EXPECT_EQ(effect->getChildAt(0)->name, "a");
    }
}

TEST(EffectList, AddAndDeleteKeepTheListGroupsAndColourInStep)
{
    EffectEngine engine;
    std::unique_ptr<QXEffectSystem> effect(engine.load("fx/hit.effect"));
    effect->setColor(0.5f, 0.25f, 1.0f);
    EXPECT_FLOAT_EQ(effect->getParticle(0)->color.g, 0.25f);
    EXPECT_FLOAT_EQ(effect->getParticle(0)->color.a, 1.0f);
    QXParticleSystem* extra = addNamed(*effect, "Extra", "burst");
    EXPECT_EQ(effect->findParticleSystem(extra), 3);
    EXPECT_EQ(effect->getParticleSystem("Extra"), extra);
    EXPECT_EQ(effect->getParticleSystem("none"), nullptr);
    EXPECT_FLOAT_EQ(extra->color.b, 1.0f);
    EXPECT_EQ(extra->getExternalMatrix(), effect->getParticleGroup(0)->getMatrix());
    EXPECT_EQ(effect->getParticleGroup(0)->systems.size(), 3u);
    effect->addParticleSystem(extra);
    EXPECT_EQ(effect->getParticleCount(), 4);

    std::unique_ptr<QXEffectSystem> other(QXEffectSystem::createObj());
    EXPECT_EQ(other->findParticleSystem(extra), -1);
    other->delParticleSystem(extra);
    EXPECT_EQ(effect->getParticleCount(), 4);

    QXWeakRef<QXParticleSystem> watch(extra);
    effect->delParticleSystem(extra);
    EXPECT_EQ(effect->getParticleCount(), 3);
    EXPECT_EQ(effect->getParticleGroup(0)->systems.size(), 2u);
    EXPECT_EQ(extra->getParent(), nullptr);
    EXPECT_EQ(extra->getExternalMatrix(), nullptr);
    engine.endFrame();
    EXPECT_FALSE(watch);
}

// Systems found by name: the first in list order with that name, as systems
// are renamed, moved, deleted, or renamed by writing the field itself.
TEST(EffectList, LookupByNameAnswersTheFirstSystemOfThatNameAsTheListChanges)
{
    EffectEngine engine;
    std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
    QXParticleSystem* a = addNamed(*effect, "a");
    QXParticleSystem* b = addNamed(*effect, "b");
    QXParticleSystem* c = addNamed(*effect, "a");
    EXPECT_EQ(effect->getParticleSystem("a"), a);
    effect->switchParticleSystem(0, -1);  // b, a(c), a
    EXPECT_EQ(effect->getParticleSystem("a"), c);
    a->setName("b");  // b, a(c), b(a)
    EXPECT_EQ(effect->getParticleSystem("b"), b);
    EXPECT_EQ(effect->getParticleSystem("a"), c);
    effect->delParticleSystem(b);  // a(c), b(a)
    EXPECT_EQ(effect->getParticleSystem("b"), a);
    c->name = "d";  // written past setName
    EXPECT_EQ(effect->getParticleSystem("a"), nullptr);
    EXPECT_EQ(effect->getParticleSystem("d"), c);
    // A system deleted by the engine leaves the list and the names at once.
    QXLifetime::free(c);
    EXPECT_EQ(effect->getParticleSystem("d"), nullptr);
    EXPECT_EQ(effect->getParticleCount(), 1);
    EXPECT_EQ(effect->getParticle(0), a);
    // One that moves to another effect is found there, not here.
    std::unique_ptr<QXEffectSystem> other(QXEffectSystem::createObj());
    other->addParticleSystem(a);
    EXPECT_EQ(effect->getParticleSystem("b"), nullptr);
    EXPECT_EQ(other->getParticleSystem("b"), a);
}

// An effect built up by an editor with thousands of systems: counting,
// reaching one by index, finding its index, finding one by name and moving
// one cost the same at n and 4n systems, at the front, in the middle and at
// the back (each walked the list, and dropped dead entries from it first).
TEST(EffectList, ListCallsCostTheSameOnALongerList)
{
    EffectEngine engine;
    static constexpr int kBatch = 48;
    auto build = [](int n) {
        std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
        for (int i = 0; i < n; ++i)
            addNamed(*effect, "s" + std::to_string(i));
        return effect;
    };
    auto formsOf = [&](QXEffectSystem* e) {
        const int n = e->getParticleCount();
        std::vector<costatscale::Form> out;
        const struct {
            const char* name;
            int at;
        } places[] = {{"front", 0}, {"middle", n / 2}, {"back", n - 1}};
        for (const auto& p : places) {
            const std::string where = std::string(" at the ") + p.name;
            QXParticleSystem* system = e->getParticle(p.at);
            const int at = p.at;
            out.push_back({"getParticle" + where, [e, at, system] {
                               for (int k = 0; k < kBatch; ++k)
                                   ASSERT_EQ(e->getParticle(at), system);
                           }});
            out.push_back({"findParticleSystem" + where, [e, at, system] {
                               for (int k = 0; k < kBatch; ++k)
                                   ASSERT_EQ(e->findParticleSystem(system), at);
                           }});
            out.push_back({"getParticleSystem" + where, [e, system] {
                               for (int k = 0; k < kBatch; ++k)
                                   ASSERT_EQ(e->getParticleSystem(system->name), system);
                           }});
            // Moved to the other end and back.
            const int other = at == 0 ? n - 1 : 0;
            out.push_back({"switchParticleSystem" + where, [e, at, other, system] {
                               for (int k = 0; k < kBatch; ++k) {
                                   e->switchParticleSystem(at, other);
                                   e->switchParticleSystem(other, at);
                               }
                               ASSERT_EQ(e->getParticle(at), system);
                           }});
        }
        out.push_back({"getParticleCount", [e, n] {
                           for (int k = 0; k < kBatch; ++k)
                               ASSERT_EQ(e->getParticleCount(), n);
                       }});
        out.push_back({"getParticleSystem of a name none has", [e] {
                           for (int k = 0; k < kBatch; ++k)
                               ASSERT_EQ(e->getParticleSystem("none"), nullptr);
                       }});
        return out;
    };
    std::unique_ptr<QXEffectSystem> small = build(1024);
    std::unique_ptr<QXEffectSystem> large = build(4 * 1024);
    costatscale::expectFlat(formsOf(small.get()), formsOf(large.get()));
}

// Recycling disposes the effect and deletes it with its systems at the end
// of the frame, each exactly once (ASan catches a second free), and leaves
// no system behind.
TEST(EffectLifetime, RecycledEffectsAreFreedOnceWithTheirSystems)
{
    EffectEngine engine;
    std::unique_ptr<QXEffectSystem> definition(engine.load("fx/hit.effect"));
    const int systemsBefore = QXParticleSystemRender::sType.liveCount;
    const int effectsBefore = QXEffectSystem::sType.liveCount;
    QXDisplayContainer layer;
    for (int round = 0; round < 3; ++round) {
        QXCharacterEffect* made = QXEffectPool::obtain("fx/hit.effect", false, false);
        auto* effect = dynamic_cast<QXEffectSystem*>(made);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->getParticleCount(), 3);
        if (round == 1)
            layer.addChild(effect);
        QXWeakRef<QXParticleSystem> system(effect->getParticle(0));
        QXWeakRef<QXEffectSystem> watch(effect);
        Counter disposed;
        effect->addEventListener(QXObjEvent::OBJ_DISPOSE, disposed.fn());
        engine.frame();
        QXEffectPool::recycle(effect);
        EXPECT_EQ(disposed.calls, 1);
        EXPECT_TRUE(watch);
        EXPECT_EQ(effect->getParticleCount(), 0);
        engine.endFrame();
        EXPECT_FALSE(watch);
        EXPECT_FALSE(system);
        EXPECT_EQ(layer.numChildren(), 0);
    }
    EXPECT_EQ(QXParticleSystemRender::sType.liveCount, systemsBefore);
    EXPECT_EQ(QXEffectSystem::sType.liveCount, effectsBefore);

    // A definition recycled in this frame has no systems left to copy: the
    // next effect of its url reads the document instead.
    QXEffectPool::recycle(definition.release());
    QXCharacterEffect* next = QXEffectPool::obtain("fx/hit.effect", false, false);
    EXPECT_EQ(dynamic_cast<QXEffectSystem*>(next)->getParticleCount(), 3);
    EXPECT_EQ(QXEffectDefinitions::find("fx/hit.effect"), next);
    engine.endFrame();
    delete next;
}

// Owner, bind entity, follow and flight targets may be deleted while the
// effect still runs: it reads them as gone.
TEST(EffectLifetime, OwnerBindEntityFollowAndFlightTargetsMayGoFirst)
{
    EffectEngine engine;
    std::unique_ptr<QXEffectSystem> effect(engine.load("fx/hit.effect"));
    auto avatar = std::make_unique<QXAvatar>();
    QXEntity* weapon = avatar->setEntity(QXAvatar::PART_WEAPON, "m/arm.mesh", true);
    ASSERT_NE(weapon, nullptr);
    auto target = std::make_unique<QXObj3D>();
    target->setPosition(100.0f, 0.0f, 0.0f);
    effect->owner = avatar.get();
    effect->duration = 10.0f;
    effect->replay();
    EXPECT_EQ(effect->getBindEntity(), weapon);
    effect->followTarget = target.get();
    effect->moveToTarget(nullptr, target.get(), 1.0f);
    engine.frames(3);

    effect->removeFromParent();
    avatar.reset();
    target.reset();
    EXPECT_EQ(effect->getOwner(), nullptr);
    EXPECT_EQ(effect->getBindEntity(), nullptr);
    EXPECT_EQ(effect->followTarget.get(), nullptr);
    effect->prepareRender();
    engine.frames(40);
    effect->stop();
    effect->replay();
    engine.frames(3);
    EXPECT_EQ(effect->getBindEntity(), nullptr);
}

TEST(EffectTransform, TotalScaleMultipliesTheRequestedScale)
{
    EffectEngine engine;
    std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
    effect->setTotalScale(0.5f);
    effect->setScale(2.0f, 2.0f, 2.0f);
    EXPECT_FLOAT_EQ(effect->getScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(effect->getScaleZ(), 1.0f);
    effect->setScale(1.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(effect->getScaleY(), 1.0f);
    // The refused scale is still the one asked for: no total scale applies it.
    effect->setTotalScale(4.0f);
    EXPECT_FLOAT_EQ(effect->getScaleY(), 1.0f);
    effect->setScale(1.0f, 1.0f, 1.0f);
    effect->setTotalScale(0.0f);
    EXPECT_FLOAT_EQ(effect->mTotalScale, 4.0f);
    effect->setTotalScale(0.5f);
    EXPECT_FLOAT_EQ(effect->mTotalScale, 0.5f);
    effect->setTotalScale(4.0f);
    EXPECT_FLOAT_EQ(effect->getScaleX(), 4.0f);
}

TEST(EffectFlight, FliesToAPointOrStretchesTowardsATarget)
{
    EffectEngine engine;
    std::unique_ptr<QXEffectSystem> flying(QXEffectSystem::createObj());
    const QXVector3 point(10.0f, 20.0f, 5.0f);
    flying->moveToTarget(&point, nullptr, 0.5f);
    for (int i = 0; i < 60; ++i)
        engine.frame(16.0f);
    EXPECT_FLOAT_EQ(flying->getPositionX(), 10.0f);
    EXPECT_FLOAT_EQ(flying->getPositionY(), 20.0f);
    EXPECT_FLOAT_EQ(flying->getPositionZ(), 5.0f);

    // A delayed start waits for the effect's delay.
    std::unique_ptr<QXEffectSystem> late(QXEffectSystem::createObj());
    late->delay = 0.2f;
    late->moveToTarget(&point, nullptr, 0.1f);
    EXPECT_TRUE(late->isFlightPending());
    engine.frame(100.0f);
    EXPECT_FLOAT_EQ(late->getPositionX(), 0.0f);
    for (int i = 0; i < 30; ++i)
        engine.frame(16.0f);
    EXPECT_FALSE(late->isFlightPending());
    EXPECT_FLOAT_EQ(late->getPositionX(), 10.0f);

    QXObj3D target;
    target.setPosition(150.0f, 200.0f, 0.0f);
    std::unique_ptr<QXEffectSystem> beam(QXEffectSystem::createObj());
    beam->mFlyingLength = 100.0f;
    beam->moveToTarget(nullptr, &target, 1.0f);
    EXPECT_FLOAT_EQ(beam->getScaleY(), 2.5f);
    EXPECT_FLOAT_EQ(beam->getPositionX(), 0.0f);
    beam->stop();
}

// A flight asked for with a time that is no finite number is refused: the
// effect stays where it is and a flight with a valid time after it arrives.
TEST(EffectFlight, AFlightTimeThatIsNotFiniteLeavesTheEffectUsable)
{
    EffectEngine engine;
    const QXVector3 point(10.0f, 20.0f, 5.0f);
    for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        SCOPED_TRACE(bad);
        std::unique_ptr<QXEffectSystem> flying(QXEffectSystem::createObj());
        flying->setPosition(1.0f, 2.0f, 3.0f);
        flying->moveToTarget(&point, nullptr, bad);
        engine.frames(5);
        EXPECT_FLOAT_EQ(flying->getPositionX(), 1.0f);
        EXPECT_FLOAT_EQ(flying->getPositionZ(), 3.0f);
        flying->moveToTarget(&point, nullptr, 0.2f);
        for (int i = 0; i < 30; ++i)
            engine.frame(16.0f);
        EXPECT_FLOAT_EQ(flying->getPositionX(), 10.0f);
        EXPECT_FLOAT_EQ(flying->getPositionZ(), 5.0f);
    }
}

TEST(EffectPool, ObtainMakesDistinctEffectsAndAvatarsReuseTheOldestAtTheirLimit)
{
    EffectEngine engine;
    QXCharacterEffect* a = QXEffectPool::obtain("fx/hit.effect", false, true);
    QXCharacterEffect* b = QXEffectPool::obtain("fx/hit.effect", false, false);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->playSound);
    QXEffectPool::recycle(a);
    QXEffectPool::recycle(b);
    engine.endFrame();

    QXAvatar avatar;
    std::vector<QXCharacterEffect*> got;
    for (int i = 0; i < 3; ++i)
        got.push_back(avatar.setEffectSystem("fx/hit.effect", true, nullptr, nullptr, 0, 0, nullptr, nullptr, -1, 2));
    engine.frames(3);
    EXPECT_EQ(avatar.getEffectCount("fx/hit.effect"), 2);
    EXPECT_NE(got[0], got[1]);
    EXPECT_EQ(got[2], got[0]);
    EXPECT_EQ(avatar.getEffectSystem("fx/hit.effect", 1), got[0]);
    auto* reused = dynamic_cast<QXEffectSystem*>(got[0]);
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->getOwner(), &avatar);
    EXPECT_EQ(reused->getParticleCount(), 3);
    avatar.reset();
    engine.endFrame();
}

// A looping aura: the game plays the effect again from its own play-out
// listener, which (at the limit of one) hands back the same effect. That
// play must go on, and the effect stay the avatar's, play-out after play-out.
TEST(EffectPool, AnEffectPlayedAgainFromItsPlayOutPlaysOn)
{
    EffectEngine engine;
    QXAvatar avatar;
    const std::string url = "fx/hit.effect";
    int playouts = 0;
    QXCharacterEffect* first = nullptr;
    QXWeakRef<QXCharacterEffect> held;
    std::function<void()> play;
    struct Listener {
        std::function<void()> on;
        void call(void*) { on(); }
    } listener{[&] {
        ++playouts;
        play();
    }};
    play = [&] {
        QXCharacterEffect* got = avatar.setEffectSystem(url, true, nullptr, nullptr, 0, 0, nullptr, nullptr, -1, 1);
        ASSERT_NE(got, nullptr);
        if (!first) {
            first = got;
            held = got;
            got->addEventListener(QXObjEvent::OBJ_PLAYOUT, QXFunction::fromMethod(&listener, &Listener::call));
        }
        EXPECT_EQ(got, first);
    };
    play();
    // hit.effect plays for 1.5 s: three play-outs in 5 s.
    for (int i = 0; i < 50; ++i)
        engine.frame(100.0f);
    EXPECT_GE(playouts, 3);
    EXPECT_EQ(avatar.getEffectCount(url), 1);
    EXPECT_EQ(avatar.getEffectSystem(url, 0), first);
    // The pool may hand the effect to a later test.
    if (QXCharacterEffect* kept = held.get())
        kept->removeEventListener(QXObjEvent::OBJ_PLAYOUT, QXFunction::fromMethod(&listener, &Listener::call));
    avatar.reset();
    engine.endFrame();
}

namespace {

// An endless ".particlex" of three particles, each playing the effect file
// entity.
std::string effectParticles(const std::string& entity)
{
    return "<particle><quota>3</quota><entity_file>" + entity +
           "</entity_file><local_space>1</local_space>"
           "<time_to_live_min>0.4</time_to_live_min><time_to_live_max>0.4</time_to_live_max>"
           "<emitter type=\"point\"><emission_rate>10</emission_rate></emitter></particle>";
}

}  // namespace

// Effect files are downloaded content. Files whose particles play an effect
// that plays them again (a cycle of one file or of two) and a long chain of
// distinct files make a bounded number of effects, reported in one line, and
// that number stays put while the effects keep playing.
TEST(EffectNesting, CyclesAndLongChainsOfFilesMakeABoundedNumberOfEffects)
{
    struct Case {
        const char* name;
        int files;
        bool cycle;
        int effects;  // the top effect and what its particles make, three a system
        const char* line;
    };
    const Case cases[] = {
        {"self", 1, true, 1, "fx/self0.effect plays itself through its particles"},
        {"pair", 2, true, 1 + 3, "fx/pair0.effect plays itself through its particles"},
        {"chain", 8, false, 1 + 3 + 9, "fx/chain3.effect nests effects in particles more than 2 deep"},
    };
    for (const Case& c : cases) {
        EffectEngine engine;
        for (int i = 0; i < c.files; ++i) {
            const std::string base = std::string(c.name) + std::to_string(i);
            const int next = c.cycle ? (i + 1) % c.files : i + 1;
            engine.serve("fx/" + base + ".effect",
                         "<effect><particle file=\"" + base + ".particlex\" name=\"p\"/></effect>");
            engine.serve("fx/" + base + ".particlex",
                         effectParticles(std::string(c.name) + std::to_string(next) + ".effect"));
        }
        const int before = QXEffectSystem::sType.liveCount;
        testing::internal::CaptureStdout();
        std::unique_ptr<QXEffectSystem> top(engine.load("fx/" + std::string(c.name) + "0.effect"));
        top->replay();
        for (int i = 0; i < 150; ++i)
            engine.frame(34.0f);
        const int made = QXEffectSystem::sType.liveCount - before;
        for (int i = 0; i < 150; ++i)
            engine.frame(34.0f);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(made, c.effects) << c.name;
        EXPECT_EQ(QXEffectSystem::sType.liveCount - before, made) << c.name << ": the effects keep to their number";
        EXPECT_NE(out.find(std::string("EFFECT_ERROR: ") + c.line), std::string::npos) << c.name << ": " << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.name << ": " << out;
        // The particles below the refusal still play: the top effect's
        // system shows its particles.
        EXPECT_GT(top->getParticle(0)->getLiveCount(), 0) << c.name;
        top.reset();
        engine.endFrame();
    }
}

namespace {

// An endless ".particlex" whose quota of particles all live at once, each
// playing the effect file entity.
std::string denseParticles(int quota, const std::string& entity)
{
    return "<particle><quota>" + std::to_string(quota) + "</quota><entity_file>" + entity +
           "</entity_file><local_space>1</local_space>"
           "<time_to_live_min>20</time_to_live_min><time_to_live_max>20</time_to_live_max>"
           "<emitter type=\"point\"><emission_rate>200</emission_rate></emitter></particle>";
}

// An effect listing the same particle file n times.
std::string effectOfSystems(int n, const std::string& particlex)
{
    std::string text = "<effect>";
    for (int i = 0; i < n; ++i)
        text += "<particle file=\"" + particlex + "\" name=\"p" + std::to_string(i) + "\"/>";
    return text + "</effect>";
}

}  // namespace

// However wide the files, one root effect holds at most a budget of effects
// made by particles, at one level or across two, refused in one line naming
// the root's file; narrower files make every effect they ask for. An effect
// given back frees its place in the budget.
TEST(EffectNesting, WideFilesMakeNoMoreEffectsThanTheRootsBudget)
{
    const int budget = QXParticleSystemEntity::kMaxParticleEffects;
    struct Case {
        const char* name;
        int rootSystems, rootQuota;
        int midSystems, midQuota;  // 0: the root's particles play the leaf
        int effects;               // made by particles
    };
    const Case cases[] = {
        {"narrow", 2, 3, 0, 0, 2 * 3},
        {"wide", 12, 30, 0, 0, budget},
        {"two_within", 2, 3, 2, 5, 2 * 3 + 2 * 3 * 2 * 5},
        {"two_wide", 3, 10, 3, 10, budget},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectEngine engine;
        // Recordings are kept by file across cases: each case has its own.
        const std::string name = c.name;
        const std::string root = "fx/" + name + ".effect";
        const std::string rootPlays = c.midSystems > 0 ? name + "_mid.effect" : "leaf.effect";
        engine.serve("fx/leaf.effect", "<effect/>");
        engine.serve(root, effectOfSystems(c.rootSystems, name + "_root.particlex"));
        engine.serve("fx/" + name + "_root.particlex", denseParticles(c.rootQuota, rootPlays));
        engine.serve("fx/" + name + "_mid.effect", effectOfSystems(c.midSystems, name + "_mid.particlex"));
        engine.serve("fx/" + name + "_mid.particlex", denseParticles(c.midQuota, "leaf.effect"));
        const int before = QXEffectSystem::sType.liveCount;
        testing::internal::CaptureStdout();
        std::unique_ptr<QXEffectSystem> top(engine.load(root));
        top->replay();
        auto madeAfter = [&](int frames) {
            for (int i = 0; i < frames; ++i) {
                engine.frame(34.0f);
                engine.endFrame();
            }
            return QXEffectSystem::sType.liveCount - before - 1;
        };
        EXPECT_EQ(madeAfter(100), c.effects);
        EXPECT_EQ(madeAfter(60), c.effects) << "the effects keep to their number";
        const bool refused = c.effects == budget;
        if (refused) {
            // One system gives its effects back: the others take their places.
            // Which systems were first to the budget depends on the order
            // their particles were born in, so the one given back is one
            // that holds effects.
            QXParticleSystemEntity* first = nullptr;
            for (int i = 0; i < top->getParticleCount() && !first; ++i) {
                auto* system = dynamic_cast<QXParticleSystemEntity*>(top->getParticle(i));
                if (system && system->numChildren() > 0)
                    first = system;
            }
            ASSERT_NE(first, nullptr);
            first->setEntityFile("");
            EXPECT_EQ(madeAfter(60), budget) << "taken again";
            EXPECT_EQ(first->numChildren(), 0);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string line = "EFFECT_ERROR: " + root + " asks for more than " + std::to_string(budget) +
                                 " effects made by particles; no more made\n";
        EXPECT_EQ(out, refused ? line : "");
        top.reset();
        engine.endFrame();
    }
}

// What particles make is weighed by what it holds: an effect by its
// systems, a model as one, and what made effects make in turn is charged to
// the same root. A root's objects and all roots' together stay within their
// bounds (lowered here), refused in one line, and everything made is given
// back with the roots.
TEST(EffectNesting, WhatParticlesMakeIsWeighedByWhatItHolds)
{
    struct Case {
        const char* name;
        int roots;
        int rootQuota;
        const char* plays;  // what the root's particles play
        int rootObjects, sessionObjects;
        int wanted;  // objects the files ask for
        const char* line;
    };
    const Case cases[] = {
        // 2 x 10 effects of 20 systems each: 420 objects asked, 200 a root.
        {"systems", 1, 10, "wide_leaf.effect", 200, 100000, 420, " asks for more than 200 objects"},
        // 2 x 4 effects of 2 entity systems making 10 models each: 184.
        {"models", 1, 4, "mid.effect", 60, 100000, 184, " asks for more than 60 objects"},
        // Two roots each within its own bound, not together.
        {"session", 2, 10, "wide_leaf.effect", 1000, 300, 840, ": particles of every effect would make more than 300"},
    };
    const QXParticleSystemEntity::Limits defaults = QXParticleSystemEntity::limits;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectEngine engine;
        QXParticleSystemEntity::limits.rootObjects = c.rootObjects;
        QXParticleSystemEntity::limits.sessionObjects = c.sessionObjects;
        const std::string name = c.name;
        engine.serve("fx/" + name + ".effect", effectOfSystems(2, name + "_root.particlex"));
        engine.serve("fx/" + name + "_root.particlex", denseParticles(c.rootQuota, c.plays));
        engine.serve("fx/wide_leaf.effect", effectOfSystems(20, "dot.particle"));
        engine.serve("fx/dot.particle", "<particle><quota>1</quota></particle>");
        engine.serve("fx/mid.effect", effectOfSystems(2, "mid.particlex"));
        engine.serve("fx/mid.particlex", denseParticles(10, "crate.mesh"));
        const int beforeSession = QXParticleSystemEntity::sessionObjects();
        const int beforeEffects = QXEffectSystem::sType.liveCount;
        const int beforeModels = QXEntity::sType.liveCount;
        auto systems = [] { return QXParticleSystemRender::sType.liveCount + QXParticleSystemEntity::sType.liveCount; };
        const int beforeSystems = systems();
        testing::internal::CaptureStdout();
        std::vector<std::unique_ptr<QXEffectSystem>> roots;
        for (int r = 0; r < c.roots; ++r) {
            roots.emplace_back(engine.load("fx/" + name + ".effect"));
            roots.back()->replay();
        }
        for (int i = 0; i < 60; ++i) {
            engine.frame(34.0f);
            engine.endFrame();
        }
        const std::string out = testing::internal::GetCapturedStdout();
        // Made: the effects and their systems past the roots' own, and models.
        const int made = (QXEffectSystem::sType.liveCount - beforeEffects - c.roots) +
                         (systems() - beforeSystems - 2 * c.roots) + (QXEntity::sType.liveCount - beforeModels);
        int charged = 0;
        for (const auto& root : roots) {
            EXPECT_LE(root->mParticleObjects, c.rootObjects);
            charged += root->mParticleObjects;
        }
        EXPECT_EQ(made, charged) << "every object made is charged once";
        EXPECT_EQ(QXParticleSystemEntity::sessionObjects() - beforeSession, charged);
        EXPECT_LE(charged, c.sessionObjects);
        EXPECT_LT(made, c.wanted);
        EXPECT_GT(made, std::min(c.rootObjects, c.sessionObjects) / 2) << "the bound is used, not refused early";
        EXPECT_NE(out.find("EFFECT_ERROR: fx/" + name + ".effect" + c.line), std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        roots.clear();
        engine.frame(34.0f);
        engine.endFrame();
        EXPECT_EQ(QXParticleSystemEntity::sessionObjects(), beforeSession) << "given back with the roots";
    }
    QXParticleSystemEntity::limits = defaults;
}

// hit.effect binds to the weapon's elbow: its systems carry the bone's
// matrix of the frame shown, and the owner wears the ghost and patch the
// file asks for until the effect stops.
TEST(EffectAttachments, AnEffectBoundToTheWeaponBoneFollowsTheBone)
{
    EffectEngine engine;
    QXAvatar avatar;
    QXEntity* weapon = avatar.setEntity(QXAvatar::PART_WEAPON, "m/arm.mesh", true);
    ASSERT_NE(weapon, nullptr);
    ASSERT_TRUE(engine.pumpUntil([&] { return weapon->chunksBuilt; }));
    weapon->setAnimSet("m/arm.txt");
    ASSERT_TRUE(engine.pumpUntil([&] { return weapon->getSkeleton() && weapon->getSkeleton()->isLoaded(); }));

    std::unique_ptr<QXEffectSystem> effect(engine.load("fx/hit.effect"));
    effect->owner = &avatar;
    effect->duration = 100.0f;
    effect->durationSet = true;
    effect->replay();
    EXPECT_EQ(effect->getParent(), &avatar);
    EXPECT_EQ(effect->getBindEntity(), weapon);
    EXPECT_TRUE(avatar.showGhost);
    EXPECT_EQ(avatar.patchMode, QXEntity::SHOW_PATCH_OUT);

    QXParticleSystem* spark = effect->getParticle(0);
    std::vector<QXMatrix3D> seen;
    for (int round = 0; round < 2; ++round) {
        const QXMatrix3D* bone = weapon->getBoneMatrix("elbow");
        ASSERT_NE(bone, nullptr);
        QXMatrix3D expected;
        QXMatrix3D::multiply(spark->QXObj3D::getTransformMatrix(), *bone, expected);
        const QXMatrix3D got = spark->getTransformMatrix();
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(got.m[i], expected.m[i], 1e-4f) << round << " " << i;
        seen.push_back(got);
        for (int i = 0; i < 12; ++i)
            engine.frame(33.0f);
    }
    bool moved = false;
    for (int i = 0; i < 16; ++i)
        moved = moved || std::fabs(seen[0].m[i] - seen[1].m[i]) > 1e-3f;
    EXPECT_TRUE(moved) << "the elbow did not move between the two frames";

    effect->stop();
    EXPECT_FALSE(avatar.showGhost);
    EXPECT_EQ(effect->getBindEntity(), nullptr);
    EXPECT_EQ(spark->getTransformMatrix().m[12], spark->QXObj3D::getTransformMatrix().m[12]);
    effect.reset();
}

// A scene effect measures one settled system per group on each tick and
// culls a group against the scene camera only once all its members are
// measured: the group in view stays shown, the one far outside is hidden.
TEST(EffectCulling, ASceneEffectMeasuresOneSystemPerGroupPerTickThenCullsItsGroups)
{
    EffectEngine engine;
    QXCamera& camera = QXRenderContext::sCamera;
    camera.ortho(64.0f, 64.0f, 1.0f, 1000.0f);
    camera.lookAt(0.0f, 0.0f, 500.0f, 0.0f, 0.0f, 0.0f, &QXVector3::Y_AXIS);
    camera.buildFrustum();
    std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
    effect->setResUrl("fx/scene.effect");
    auto doc = std::make_unique<QXXMLTree>();
    doc->loadText(
        R"(<effect><group name="near"><rotate z="90"/></group><group name="far"><rotate z="90"/></group></effect>)");
    effect->mSceneEffect = true;
    effect->loadXML(doc.get());
    EXPECT_TRUE(effect->isCulling());
    struct Place {
        const char* group;
        float x;
    };
    for (const Place& p : {Place{"near", 0.0f}, Place{"near", 10.0f}, Place{"far", 5000.0f}}) {
        QXParticleSystem* system = addNamed(*effect, p.group, p.group);
        system->axisBox.mergePos(p.x - 1.0f, -1.0f, -1.0f);
        system->axisBox.mergePos(p.x + 1.0f, 1.0f, 1.0f);
        system->boundBoxStale = true;
        system->mElapsed = 1.0f;  // not yet past its two seconds of life
    }
    QXParticleGroup* nearGroup = effect->getParticleGroup(0);
    QXParticleGroup* farGroup = effect->getParticleGroup(1);
    engine.frame();
    EXPECT_TRUE(nearGroup->bounds.empty) << "no system has settled";
    EXPECT_EQ(nearGroup->pending.size(), 2u);
    for (int i = 0; i < effect->getParticleCount(); ++i)
        effect->getParticle(i)->mElapsed = 3.0f;
    engine.frame();
    EXPECT_EQ(nearGroup->pending.size(), 1u);
    EXPECT_TRUE(farGroup->pending.empty());
    EXPECT_FALSE(farGroup->visible);
    EXPECT_FALSE(effect->getParticle(2)->isVisible());
    EXPECT_TRUE(effect->getParticle(0)->isVisible());
    engine.frame();
    EXPECT_TRUE(nearGroup->pending.empty());
    EXPECT_TRUE(nearGroup->visible);
    EXPECT_FLOAT_EQ(nearGroup->bounds.maximum.x, 11.0f);
    effect->stop();
    EXPECT_FALSE(effect->isCulling());
}

// A replaying system is measured only once its recording is complete: a
// box it holds while the recording runs is not what it will show.
TEST(EffectCulling, AReplayingSystemSettlesOnlyWithACompleteRecording)
{
    EffectEngine engine;
    QXParticleTempleteCache::instance().clear();
    QXCamera& camera = QXRenderContext::sCamera;
    camera.ortho(64.0f, 64.0f, 1.0f, 1000.0f);
    camera.lookAt(0.0f, 0.0f, 500.0f, 0.0f, 0.0f, 0.0f, &QXVector3::Y_AXIS);
    camera.buildFrustum();
    std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
    effect->setResUrl("fx/scene.effect");
    auto doc = std::make_unique<QXXMLTree>();
    doc->loadText(R"(<effect><group name="sparks"><rotate z="90"/></group></effect>)");
    effect->mSceneEffect = true;
    effect->loadXML(doc.get());
    // The file arrives first, so that the system starts recording it at
    // once and no frame runs the recording on.
    Counter arrived;
    engine.assets.loadFile("fx/spark.particle", arrived.fn());
    ASSERT_TRUE(engine.pumpUntil([&] { return arrived.calls == 1; }));
    QXParticleSystem* replaying = addNamed(*effect, "replaying", "sparks");
    replaying->setParticleFile("fx/spark.particle");
    ASSERT_TRUE(replaying->mUseTemplete);
    QXParticleTemplete* recording = replaying->getTemplete();
    ASSERT_NE(recording, nullptr);
    ASSERT_EQ(recording->getState(), QXParticleTemplete::RECORDING);
    replaying->axisBox.mergePos(-1.0f, -1.0f, -1.0f);
    replaying->axisBox.mergePos(1.0f, 1.0f, 1.0f);
    QXParticleGroup* group = effect->getParticleGroup(0);
    effect->cullGroups();
    EXPECT_EQ(group->pending.size(), 1u) << "the recording still runs";
    EXPECT_TRUE(group->bounds.empty);

    while (engine.stepLoader.loadStep()) {
    }
    ASSERT_EQ(recording->getState(), QXParticleTemplete::FINISHED);
    effect->cullGroups();
    EXPECT_TRUE(group->pending.empty());
    EXPECT_FALSE(group->bounds.empty);
    EXPECT_TRUE(group->visible);
    effect->stop();
    effect.reset();
    QXParticleTempleteCache::instance().clear();
}

// The operations effects use on the characters they play for: the gray
// tint, ribbon carriers hung under an entity, and an extra model worn by an
// avatar that plays the avatar's animation. Attaching twice lists once and
// only updates the looks; detaching takes the object out without disposing
// it.
TEST(EffectAttachments, EntityAndAvatarOperationsForEffects)
{
    EffectEngine engine;
    QXEntity weapon;
    weapon.setGrayColor(0x804020);
    EXPECT_FLOAT_EQ(weapon.grayColor.r, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(weapon.grayColor.g, 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(weapon.grayColor.b, 32.0f / 255.0f);

    auto ribbon = std::make_unique<QXEntity>();
    ribbon->bindBoneName = "hand";
    weapon.attachRibbonEntity(ribbon.get(), 20, 0xFF0000, "elbow");
    weapon.attachRibbonEntity(ribbon.get(), 30, 0x00FF00, "wrist");
    EXPECT_EQ(ribbon->getParent(), &weapon);
    EXPECT_TRUE(ribbon->bindBoneName.empty());
    EXPECT_EQ(weapon.ribbonChildren.size(), 1u);
    EXPECT_EQ(weapon.numChildren(), 1);
    EXPECT_EQ(ribbon->ribbonSegment, 30);
    EXPECT_EQ(ribbon->ribbonBone, "wrist");
    EXPECT_FLOAT_EQ(ribbon->ribbonColor.r, 0.0f);
    EXPECT_FLOAT_EQ(ribbon->ribbonColor.g, 1.0f);
    weapon.detachRibbonEntity(ribbon.get());
    EXPECT_EQ(ribbon->getParent(), nullptr);
    EXPECT_TRUE(weapon.ribbonChildren.empty());
    engine.endFrame();
    EXPECT_EQ(ribbon->ribbonSegment, 30) << "not disposed";

    // A texture the asset queue holds (here under an alias) is taken at
    // once; another is asked for, withdrawing the request still pending.
    std::unique_ptr<QXTexture> held(engine.context.createTexture(2, 2, 0, false, false, nullptr));
    engine.assets.Textures["m/skin.png"] = held.get();
    engine.assets.textureAliases["skin"] = "m/skin.png";
    engine.net.deferred = true;
    {
        QXEntity model;
        model.loadRibbonTexture("m/trail.png");
        EXPECT_EQ(model.pendingRibbonUrl, "m/trail.png");
        model.loadSkinTexture("m/other.png");
        EXPECT_EQ(model.pendingSkinUrl, "m/other.png");
        model.loadSkinTexture("skin");
        EXPECT_EQ(model.skinTexture.get(), held.get());
        EXPECT_TRUE(model.pendingSkinUrl.empty());
        model.dispose();
    }
    engine.assets.Textures.erase("m/skin.png");
    engine.net.deferred = false;
    engine.net.finishPending();
    engine.frames(3);

    QXAvatar avatar;
    avatar.setEntity(QXAvatar::PART_BODY, "m/arm.mesh", false);
    avatar.setAnimSet("m/arm.txt");
    avatar.setAnimName("idle", "");
    avatar.setOpenBlend(true);
    ASSERT_TRUE(engine.pumpUntil([&] { return avatar.getAnimSet() != nullptr; }));
    auto worn = std::make_unique<QXEntity>();
    worn->setMesh("m/arm.mesh", false);
    worn->setAlpha(0.5f);
    avatar.attachEffectModel(worn.get(), 0x0000FF);
    avatar.attachEffectModel(worn.get(), 0xFF0000);
    EXPECT_EQ(worn->getParent(), &avatar);
    EXPECT_EQ(avatar.modelEntities.size(), 1u);
    EXPECT_TRUE(worn->openBlend);
    EXPECT_FLOAT_EQ(worn->getColor().r, 1.0f);
    EXPECT_FLOAT_EQ(worn->getColor().b, 0.0f);
    EXPECT_FLOAT_EQ(worn->getAlpha(), 0.5f);
    ASSERT_TRUE(engine.pumpUntil([&] { return worn->getSkeleton() != nullptr; }));
    EXPECT_EQ(worn->getSkeleton()->url, "m/armhero.skeleton");
    avatar.detachEffectModel(worn.get());
    EXPECT_EQ(worn->getParent(), nullptr);
    EXPECT_TRUE(avatar.modelEntities.empty());
    avatar.reset();
    engine.endFrame();
}

// The looks an effect lends its owner come off when it stops; an effect
// that follows its owner does so only for its follow time after the delay.
TEST(EffectAttachments, TintGrayAndFollowingLastAsLongAsTheyShould)
{
    EffectEngine engine;
    QXAvatar avatar;
    std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
    effect->mModelGray = 2;
    effect->mModelColour = 0x808080;
    effect->mFollowTime = 1.0f;
    effect->delay = 0.5f;
    effect->duration = 10.0f;
    effect->owner = &avatar;
    effect->replay();
    EXPECT_TRUE(avatar.showGray);
    EXPECT_FLOAT_EQ(avatar.grayColor.r, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(avatar.getColor().r, 1.0f);

    avatar.setPosition(10.0f, 20.0f, 0.0f);
    effect->prepareRender();
    EXPECT_FLOAT_EQ(effect->getPositionX(), 10.0f);
    for (int i = 0; i < 20; ++i)
        engine.frame(100.0f);  // 2 s: past the delay plus the follow time
    avatar.setPosition(50.0f, 60.0f, 0.0f);
    effect->prepareRender();
    EXPECT_FLOAT_EQ(effect->getPositionX(), 10.0f);

    effect->stop();
    EXPECT_FALSE(avatar.showGray);
    EXPECT_EQ(effect->getOwner(), nullptr);

    // Tint 1 colours the owner; an unknown look whitens it.
    for (int look : {1, 7}) {
        avatar.setColorRGB(0x00FF00);
        effect->mModelGray = look;
        effect->mModelColour = 0xFF0000;
        effect->owner = &avatar;
        effect->replay();
        EXPECT_FLOAT_EQ(avatar.getColor().r, 1.0f) << look;
        EXPECT_FLOAT_EQ(avatar.getColor().g, look == 1 ? 0.0f : 1.0f) << look;
        effect->stop();
    }
}

// With packs on, an effect asks for the pack named like its file first and
// reads the effect file once the pack is there.
TEST(EffectFiles, PackModeAsksForThePackFirst)
{
    EffectEngine engine;
    QXEffectSystem::sLoadUsePack = true;
    std::unique_ptr<QXEffectSystem> direct(QXEffectSystem::createObj());
    direct->setEffect("fx/hit.effect", false);
    EXPECT_EQ(direct->getResUrl(), "fx/hit.effect");
    std::unique_ptr<QXEffectSystem> packed(QXEffectSystem::createObj());
    packed->setEffect("fx/hit.effect", true);
    EXPECT_EQ(packed->getResUrl(), "");
    engine.frames(5);
    EXPECT_NE(std::find(engine.net.requests.begin(), engine.net.requests.end(), "fx/hit.pack"),
              engine.net.requests.end());
    EXPECT_FALSE(packed->isInited()) << "no pack arrived";
    EXPECT_TRUE(direct->isInited());
}

// The ribbon hangs under the bind entity while the effect plays, stays with
// the effect between plays, and goes with it; a folder url makes none. The
// extra model joins the avatar the same way.
TEST(EffectAttachments, RibbonAndEffectModelComeAndGoWithTheEffect)
{
    EffectEngine engine;
    QXAvatar avatar;
    QXEntity* weapon = avatar.setEntity(QXAvatar::PART_WEAPON, "m/arm.mesh", true);
    ASSERT_NE(weapon, nullptr);
    QXEffectSystem* effect = QXEffectSystem::createObj();
    effect->mBindPartName = "weapon";
    effect->mBindBoneName = "elbow";
    effect->mRibbonModel = "m/";
    effect->mEffectModel = "m/cube.mesh";
    effect->mEffectModelColour = 0x0000FF;
    effect->mEffectFlowSpeedX = 0.25f;
    effect->mEffectFlowSpeedY = -2.0f;
    effect->owner = &avatar;
    effect->replay();
    EXPECT_EQ(effect->getRibbonEntity(), nullptr);
    QXEntity* model = effect->getModelEntity();
    ASSERT_NE(model, nullptr);
    EXPECT_FLOAT_EQ(model->skinFlowX, 0.25f);
    EXPECT_FLOAT_EQ(model->skinFlowY, -2.0f);
    EXPECT_EQ(model->getParent(), &avatar);
    EXPECT_FLOAT_EQ(model->getColor().b, 1.0f);
    EXPECT_FLOAT_EQ(model->getColor().r, 0.0f);
    EXPECT_EQ(avatar.modelEntities.size(), 1u);
    effect->stop();

    effect->mRibbonModel = "m/ribbon.mesh";
    effect->mRibbonColour = 0xFF0000;
    effect->mRibbonSpace = 20;
    for (int round = 0; round < 2; ++round) {
        effect->owner = &avatar;
        effect->replay();
        QXEntity* ribbon = effect->getRibbonEntity();
        ASSERT_NE(ribbon, nullptr);
        EXPECT_EQ(ribbon->getParent(), weapon);
        EXPECT_EQ(ribbon->ribbonBone, "elbow");
        EXPECT_EQ(ribbon->ribbonSegment, 20);
        EXPECT_FLOAT_EQ(ribbon->ribbonColor.g, 0.0f);
        EXPECT_EQ(weapon->ribbonChildren.size(), 1u) << "attached once";
        EXPECT_EQ(avatar.modelEntities.size(), 1u);
        effect->stop();
        EXPECT_EQ(ribbon->getParent(), nullptr);
        EXPECT_TRUE(weapon->ribbonChildren.empty());
        EXPECT_TRUE(avatar.modelEntities.empty());
        EXPECT_EQ(effect->getRibbonEntity(), ribbon) << "kept for the next play";
    }
    QXWeakRef<QXEntity> ribbon(effect->getRibbonEntity());
    QXWeakRef<QXEntity> kept(effect->getModelEntity());
    QXEffectPool::recycle(effect);
    engine.endFrame();
    EXPECT_FALSE(ribbon);
    EXPECT_FALSE(kept);
}

namespace {

class FakeSound : public QXSound {
public:
    float getVolume() override { return 1.0f; }
    void setVolume(float) override {}
    float getPan() override { return 0.0f; }
    void setPan(float) override {}
    void replay() override {}
    void stop() override {}
    void pause() override {}
    void resume() override {}
    bool isPlaying() override { return true; }
    bool hasData() override { return true; }
    void destroy() override {}
};

// Hands out sounds and remembers what was asked of it.
class FakeSoundManager : public QXSoundManager {
public:
    void setVolume(float) override {}
    float getVolume() override { return 1.0f; }
    QXSound* playSound(const std::string& fileName, bool loop, int) override
    {
        played.push_back({fileName, loop});
        sounds.push_back(std::make_unique<FakeSound>());
        return sounds.back().get();
    }
    void destroySound(QXSound* sound) override { destroyed.push_back(sound); }

    std::vector<std::pair<std::string, bool>> played;
    std::vector<QXSound*> destroyed;
    std::vector<std::unique_ptr<FakeSound>> sounds;
};

}  // namespace

TEST(EffectSound, AnEndlessEffectLoopsItsSoundUntilStoppedAFiniteOnePlaysItOnce)
{
    EffectEngine engine;
    FakeSoundManager sound;
    std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
    effect->mSoundFile = "s/boom.mp3";
    effect->replay();
    EXPECT_TRUE(sound.played.empty()) << "the play-sound switch is off";

    effect->setPlaySound(true);
    EXPECT_TRUE(sound.played.empty()) << "nothing starts before the next replay";
    effect->replay();
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_TRUE(sound.played[0].second) << "an endless effect loops";
    effect->setPlaySound(false);
    ASSERT_EQ(sound.destroyed.size(), 1u);
    EXPECT_EQ(sound.destroyed[0], sound.sounds[0].get());

    effect->setPlaySound(true);
    effect->replay();
    effect->stop();
    ASSERT_EQ(sound.destroyed.size(), 2u);
    EXPECT_EQ(sound.destroyed[1], sound.sounds[1].get());

    effect->duration = 2.0f;
    effect->replay();
    ASSERT_EQ(sound.played.size(), 3u);
    EXPECT_FALSE(sound.played[2].second) << "a finite effect plays once";
    effect->stop();
    EXPECT_EQ(sound.destroyed.size(), 2u) << "a sound played once is not held";
}
