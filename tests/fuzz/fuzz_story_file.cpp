// Story documents, which are downloaded content: any bytes read into a story
// without a fault, and the story written out reads back to the same document.
//
// The input is also a set of files (FuzzAssets.h): the story loads through
// the asset queue and plays; its characters' meshes and animation sets, the
// effects they wear and play, the effect nodes' files and the layouts come
// from the same input, and the effects' particle files may name effects
// again. Whatever the files name, everything the story made is gone once
// it goes.
#include "FuzzAssets.h"
#include "FuzzCheck.h"
#include "FuzzEffects.h"

#include <memory>
#include <string>

#include "character/QXEntity.h"
#include "character/QXRole.h"
#include "core/QXTween.h"
#include "core/QXXMLTree.h"
#include "display/QXLayer.h"
#include "effects/QXEffectDefinitions.h"
#include "effects/QXEffectSystem.h"
#include "effects/QXParticleSystemEntity.h"
#include "particles/QXParticleTempleteCache.h"
#include "platform/win32/Win32Platform.h"
#include "ui/QXLayout.h"
#include "world/story/QXStory.h"
#include "world/story/QXStoryManager.h"
#include "world/story/QXStoryNode.h"
#include "world/story/StoryModule.h"

namespace {

const char* const kRootUrl = "st/fuzz.story";

std::string written(const QXStory& story)
{
    QXXMLTree doc;
    doc.init("story");
    story.saveXML(&doc);
    return doc.saveText();
}

void checkRoundTrip(const std::string& text)
{
    QXXMLTree xml;
    xml.loadText(text.data(), text.size());
    if (!xml.node())
        return;
    std::unique_ptr<QXStory> story(QXStory::createObj());
    story->readXML(&xml);
    FUZZ_CHECK(story->isInited());
    for (int i = 0; i < story->getNodeCount(); ++i) {
        const QXStoryNode* node = story->getNode(i);
        FUZZ_CHECK(node->story.get() == story.get());
        FUZZ_CHECK(!node->files.empty() && !node->binds.empty());
    }
    const std::string first = written(*story);

    QXXMLTree again;
    again.loadText(first);
    std::unique_ptr<QXStory> copy(QXStory::createObj());
    copy->readXML(&again);
    FUZZ_CHECK(copy->getCameraCount() == story->getCameraCount());
    FUZZ_CHECK(copy->getNodeCount() == story->getNodeCount());
    FUZZ_CHECK(written(*copy) == first);
}

EngineModules& modules()
{
    static EngineModules* entered = [] {
        auto* m = new EngineModules();
        registerStoryModule(*m);
        // Captions are converted through the platform's code pages.
        QXPlatform::instance = &Win32Platform::shared();
        return m;
    }();
    return *entered;
}

// What a story makes besides its effects.
struct LiveCounts {
    fuzz_effects::LiveCounts effects;
    int stories = QXStory::sType.liveCount;
    int roles = QXRole::sType.liveCount;
    int layouts = QXLayout::sType.liveCount;

    bool operator==(const LiveCounts& o) const
    {
        return effects == o.effects && stories == o.stories && roles == o.roles && layouts == o.layouts;
    }
};

void playWithReferences(const fuzz_assets::Archive& archive)
{
    EngineModules& entered = modules();
    const LiveCounts before;
    QXEffectDefinitions::clear();
    {
        fuzz_assets::Store store(archive, entered);
        std::unique_ptr<QXStory> story(QXStory::createObj());
        story->setStory(kRootUrl);
        store.settle();
        if (story->isInited()) {
            story->start();
            // A few seconds of the time line, in frames of a quarter second:
            // events fire, their effects load and play.
            for (int i = 0; i < 4; ++i)
                store.frames(6, 250.0f);
            story->stop();
        }
        story.reset();
        QXStoryManager::instance()->clear();
        QXLayer::uiLayer()->removeChildren(false);
        QXLayer::effectLayer()->removeChildren(false);
        store.frames(1);
        QXTween::drainPool();
    }
    fuzz_effects::clearCaches();
    FUZZ_CHECK(LiveCounts() == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput)
        return 0;
    // The classes the files name are known to the one-file checks too.
    modules();
    const fuzz_assets::Archive archive = fuzz_assets::split(data, size, kRootUrl);
    if (const std::string* root = archive.find(kRootUrl))
        checkRoundTrip(*root);
    playWithReferences(archive);
    return 0;
}
