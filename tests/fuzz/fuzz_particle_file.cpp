// Particle files, which are downloaded content: any bytes read into a
// particle system without a fault, the system written out reads back to the
// same document, and a few simulation steps over what was read stay within
// the pool.
#include "FuzzCheck.h"

#include <memory>
#include <string>

#include "core/QXXMLTree.h"
#include "particles/QXParticleSystem.h"
#include "particles/QXParticleSystemRender.h"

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
    return 0;
}
