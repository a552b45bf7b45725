// Effect files, which are downloaded content: any bytes read into an effect
// without a fault, and the effect written out reads back to the same
// document. The definition cache is emptied for every input so that each
// one is read, not copied.
#include "FuzzCheck.h"

#include <cstdio>
#include <memory>
#include <string>

#include "core/QXXMLTree.h"
#include "effects/QXEffectDefinitions.h"
#include "effects/QXEffectSystem.h"

namespace {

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
    effect.setResUrl("fx/fuzz.effect");
    effect.loadXML(&xml);
    return written(effect);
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
    return 0;
}
