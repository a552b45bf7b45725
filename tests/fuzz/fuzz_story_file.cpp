// Story documents, which are downloaded content: any bytes read into a story
// without a fault, and the story written out reads back to the same document.
#include "FuzzCheck.h"

#include <memory>
#include <string>

#include "core/QXXMLTree.h"
#include "world/story/QXStory.h"
#include "world/story/QXStoryNode.h"

namespace {

std::string written(const QXStory& story)
{
    QXXMLTree doc;
    doc.init("story");
    story.saveXML(&doc);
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
    return 0;
}
