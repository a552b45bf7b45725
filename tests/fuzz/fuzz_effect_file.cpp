// Effect files, which are downloaded content: any bytes read into an effect
// without a fault, and the effect written out reads back to the same
// document. The definition cache is emptied for every input so that each
// one is read, not copied.
//
// The input is also a set of files (FuzzAssets.h): the effect loads through
// the asset queue, its particle files and what they name (effects, meshes)
// come from the same input, and the effect plays for a while. However the
// files name each other, in cycles or long chains, the effects made for
// particles stay within the root's budget, and everything made is gone
// once the root goes.
#include "FuzzAssets.h"
#include "FuzzCheck.h"
#include "FuzzEffects.h"

#include <cstdio>
#include <memory>
#include <string>

#include "character/QXEntity.h"
#include "core/QXXMLTree.h"
#include "effects/EffectsModule.h"
#include "effects/QXEffectDefinitions.h"
#include "effects/QXEffectSystem.h"
#include "effects/QXParticleSystemEntity.h"
#include "particles/QXParticleSystemRender.h"
#include "particles/QXParticleTempleteCache.h"

namespace {

const char* const kRootUrl = "fx/fuzz.effect";

std::string written(QXEffectSystem& effect)
{
    QXXMLTree doc;
    doc.init("effect");
    effect.saveXML(&doc);
    return doc.saveText();
}

std::string readInto(QXEffectSystem& effect, QXXMLTree& xml)
{
    QXEffectDefinitions::clear();
    effect.setResUrl(kRootUrl);
    effect.loadXML(&xml);
    return written(effect);
}

void checkRoundTrip(const std::string& text)
{
    QXXMLTree xml;
    xml.loadText(text.data(), text.size());
    if (!xml.node())
        return;
    std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
    const std::string first = readInto(*effect, xml);
    FUZZ_CHECK(effect->isInited());
    FUZZ_CHECK(effect->getParticleCount() <= 256);

    QXXMLTree again;
    again.loadText(first);
    std::unique_ptr<QXEffectSystem> copy(QXEffectSystem::createObj());
    const std::string second = readInto(*copy, again);
    if (second != first)
        std::fprintf(stderr, "written once:\n%s\nwritten again:\n%s\n", first.c_str(), second.c_str());
    FUZZ_CHECK(second == first);
    QXEffectDefinitions::clear();
}

void playWithReferences(const fuzz_assets::Archive& archive)
{
    const fuzz_effects::LiveCounts before;
    QXEffectDefinitions::clear();
    {
        fuzz_assets::Store store(archive, fuzz_effects::effectsModules());
        std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
        effect->setEffect(kRootUrl, false);
        store.settle();
        if (effect->isInited()) {
            effect->replay();
            // Long enough for particles to be born, make their effects,
            // and for those to load and make theirs.
            for (int i = 0; i < 6; ++i) {
                store.frames(5, 100.0f);
                const int made = QXEffectSystem::sType.liveCount - before.effects - 1;
                FUZZ_CHECK(made <= QXParticleSystemEntity::kMaxParticleEffects);
                FUZZ_CHECK(effect->mParticleEffects <= QXParticleSystemEntity::kMaxParticleEffects);
            }
        }
        effect.reset();
        store.frames(1);
    }
    fuzz_effects::clearCaches();
    FUZZ_CHECK(fuzz_effects::LiveCounts() == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput)
        return 0;
    // The classes the files name are known to the one-file checks too.
    fuzz_effects::effectsModules();
    const fuzz_assets::Archive archive = fuzz_assets::split(data, size, kRootUrl);
    if (const std::string* root = archive.find(kRootUrl))
        checkRoundTrip(*root);
    playWithReferences(archive);
    return 0;
}
