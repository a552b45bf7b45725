// Particle files, which are downloaded content: any bytes read into a
// particle system without a fault, the system written out reads back to the
// same document, and a few simulation steps over what was read stay within
// the pool. Recorded, the file's recording ends within its bounds and its
// replay stays within the pool too.
//
// The input is also a set of files (FuzzAssets.h): read as an entity
// particle system's file through the asset queue, its particles make the
// effects (or meshes) it names, from the same input, whose particle files
// may name effects again. However the files name each other, the effects
// made stay within the system's budget and everything made is gone once
// the system goes.
#include "FuzzAssets.h"
#include "FuzzCheck.h"
#include "FuzzEffects.h"

#include <memory>
#include <string>

#include "assets/QXAssets.h"
#include "character/QXEntity.h"
#include "core/QXXMLTree.h"
#include "effects/EffectsModule.h"
#include "effects/QXEffectDefinitions.h"
#include "effects/QXEffectSystem.h"
#include "effects/QXParticleSystemEntity.h"
#include "model/QXObj3D.h"
#include "particles/QXParticleSystem.h"
#include "particles/QXParticleSystemRender.h"
#include "particles/QXParticleTemplete.h"
#include "particles/QXParticleTempleteCache.h"

namespace {

std::string written(QXParticleSystem& system)
{
    QXXMLTree doc;
    doc.init("particle");
    system.saveXML(&doc);
    return doc.saveText();
}

const char* const kRootUrl = "fx/fuzz.particlex";

void playWithReferences(const fuzz_assets::Archive& archive)
{
    const fuzz_effects::LiveCounts before;
    QXEffectDefinitions::clear();
    {
        fuzz_assets::Store store(archive, fuzz_effects::effectsModules());
        // A system advances only inside a visible parent, as in an effect.
        std::unique_ptr<QXObj3D> holder(QXObj3D::createObj());
        // Children are not their container's to delete.
        std::unique_ptr<QXParticleSystemEntity> system(QXParticleSystemEntity::createObj());
        holder->addChild(system.get(), -1);
        system->setParticleFile(kRootUrl);
        store.settle();
        // Long enough for particles to be born, make their effects, and for
        // those to load and make theirs.
        for (int i = 0; i < 6; ++i) {
            store.frames(5, 100.0f);
            const int made = QXEffectSystem::sType.liveCount - before.effects;
            FUZZ_CHECK(made <= QXParticleSystemEntity::kMaxParticleEffects);
            // A replayed recording shows what its frame holds (folded lives
            // of an endless system may hold more than the quota), but the
            // objects made stay one per quota slot.
            FUZZ_CHECK(system->getLiveCount() <= QXParticleTemplete::kMaxFrameParticles);
            FUZZ_CHECK(system->getEntitySlots() <= QXParticleSystem::kMaxQuota);
            FUZZ_CHECK(system->numChildren() <= system->getEntitySlots());
        }
        system.reset();
        holder.reset();
        store.frames(1);
    }
    fuzz_effects::clearCaches();
    FUZZ_CHECK(fuzz_effects::LiveCounts() == before);
}

void checkOneFile(const std::string& text);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput)
        return 0;
    // The classes the files name are known to the one-file checks too.
    fuzz_effects::effectsModules();
    const fuzz_assets::Archive archive = fuzz_assets::split(data, size, kRootUrl);
    if (const std::string* root = archive.find(kRootUrl))
        checkOneFile(*root);
    playWithReferences(archive);
    return 0;
}

namespace {

void checkOneFile(const std::string& text)
{
    QXXMLTree xml;
    xml.loadText(text.data(), text.size());
    if (!xml.node())
        return;
    // Read live (as the editor does), so that the round trip compares files.
    QXAssets::FOR_EDITOR = true;
    std::unique_ptr<QXParticleSystemRender> system(QXParticleSystemRender::createObj());
    system->setResUrl("fx/fuzz.particle");
    system->loadXML(&xml);
    const std::string first = written(*system);

    QXXMLTree again;
    again.loadText(first);
    std::unique_ptr<QXParticleSystemRender> copy(QXParticleSystemRender::createObj());
    copy->setResUrl("fx/fuzz.particle");
    copy->loadXML(&again);
    FUZZ_CHECK(written(*copy) == first);

    // Steps of a quota the engine simulates; a larger one never runs.
    if (system->quota >= 0 && system->quota <= QXParticleSystem::kMaxQuota) {
        for (int step = 0; step < 8; ++step) {
            system->mStepTime = QXParticleSystem::kStepTime;
            system->mElapsed += QXParticleSystem::kStepTime;
            system->updateParticles(false);
            FUZZ_CHECK(system->getLiveCount() <= system->quota);
            FUZZ_CHECK(system->getLiveCount() <= system->getPoolSize() || system->getLiveCount() == 0);
        }
    }

    QXAssets::FOR_EDITOR = false;
    QXParticleTempleteCache::instance().clear();
    std::unique_ptr<QXParticleSystemRender> master(QXParticleSystemRender::createObj());
    master->setResUrl("fx/fuzz.particle");
    master->loadXML(&xml);
    if (QXParticleTemplete* recording = master->getTemplete()) {
        int steps = 0;
        while (recording->getState() == QXParticleTemplete::RECORDING && recording->loadStep())
            FUZZ_CHECK(++steps <= QXParticleTemplete::kMaxFrames + 2);
        FUZZ_CHECK(recording->getFrameCount() <= QXParticleTemplete::kMaxFrames);
        for (int step = 1; step <= 8; ++step) {
            master->mElapsed = master->delayTime + static_cast<float>(step) * QXParticleSystem::kStepTime;
            master->updateParticles(false);
            FUZZ_CHECK(master->getLiveCount() <= QXParticleTemplete::kMaxFrameParticles);
        }
    }
    master.reset();
    QXParticleTempleteCache::instance().clear();
}

}  // namespace
