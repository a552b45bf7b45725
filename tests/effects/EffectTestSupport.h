#pragma once

#include "tests/character/CharacterTestSupport.h"

#include <fstream>
#include <sstream>
#include <string>

#include "core/QXXMLTree.h"
#include "effects/EffectsModule.h"
#include "effects/QXEffectDefinitions.h"
#include "effects/QXEffectSystem.h"

namespace effects_test {

using character_test::Counter;

inline std::string readData(const std::string& name)
{
    std::ifstream in(std::string(QX_TEST_DATA_DIR) + "/data/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The character engine with the effect classes, serving the effect files
// of tests/effects/data under fx/. Every test starts with an empty
// definition cache.
struct EffectEngine : character_test::CharacterEngine {
    EffectEngine()
    {
        registerEffectsModule(testModules());
        QXEffectDefinitions::clear();
        for (const char* name : {"hit.effect", "spark.particle", "smoke.particle"}) {
            for (int i = 0; i < 4; ++i)
                serve(std::string("fx/") + name, readData(name));
        }
    }
    // The parsed documents are the asset queue's to free.
    ~EffectEngine()
    {
        QXEffectDefinitions::clear();
        for (auto& entry : assets.XMLs)
            delete entry.second;
        assets.XMLs.clear();
        QXAssets::FOR_EDITOR = false;
        QXEffectSystem::sLoadUsePack = false;
    }

    // A new effect asked to load url; frames run until it is initialised.
    QXEffectSystem* load(const std::string& url)
    {
        QXEffectSystem* effect = QXEffectSystem::createObj();
        effect->setEffect(url, false);
        pumpUntil([effect] { return effect->isInited(); });
        return effect;
    }
};

// The document an effect writes.
inline std::string savedText(QXEffectSystem& effect)
{
    QXXMLTree doc;
    doc.init("effect");
    effect.saveXML(&doc);
    return doc.saveText();
}

}  // namespace effects_test
