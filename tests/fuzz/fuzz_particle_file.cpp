// Particle files, which are downloaded content: any bytes read into a
// particle system without a fault, the system written out reads back to the
// same document, and a few simulation steps over what was read stay within
// the pool. Recorded, the file's recording ends within its bounds and its
// replay stays within the pool too.
#include "FuzzCheck.h"

#include <memory>
#include <string>

#include "assets/QXAssets.h"
#include "core/QXXMLTree.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput)
        return 0;
    QXXMLTree xml;
    xml.loadText(reinterpret_cast<const char*>(data), size);
    if (!xml.node())
        return 0;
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
    return 0;
}
