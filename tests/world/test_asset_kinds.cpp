// Listeners of the asset queue named with another kind's extension.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "display/QXImage.h"
#include "tests/world/StoryTestSupport.h"
#include "world/QXScene.h"
#include "world/QXShapeImage.h"
#include "world/QXTerrainChunk.h"

using namespace story_test;

namespace {

// A config file, a line list and a document: what the queue builds for
// "*.txt" and "*.xml", none of them an engine object.
const char* const kConfig = "[kind]\r\nx=1";
const char* const kLines = "idle=0;hero,0,1,10,40";
const char* const kDocument = "<kind x=\"1\"/>";

}  // namespace

// The queue builds a file by its extension and hands its listeners what it
// built. A scene, a scene's map, an image, a shape's picture or a terrain
// layer named with another kind's extension is a failed load: the holder
// stays without it, as for a missing file, and nothing reads the file as
// the kind it wanted.
TEST(AssetKinds, ListenersTakeOnlyTheKindTheyAskedFor)
{
    struct Case {
        const char* name;
        const char* url;
        const char* body;
        // Starts the load of url; the returned check is true when the
        // holder took what arrived.
        std::function<std::function<bool()>(StoryEngine&, const std::string&)> start;
    };
    auto scene = [](StoryEngine&, const std::string& url) -> std::function<bool()> {
        std::shared_ptr<QXScene> held(QXScene::createObj());
        held->setSceneFile(url);
        return [held] { return held->isInited(); };
    };
    auto sceneMap = [](StoryEngine& engine, const std::string& url) -> std::function<bool()> {
        engine.serve("s/a.scene", "<scene><map>" + url.substr(2) + "</map><sceneWidth>64</sceneWidth></scene>");
        std::shared_ptr<QXScene> held(QXScene::createObj());
        held->setSceneFile("s/a.scene");
        return [held] { return held->isInited() || held->getMap() != nullptr; };
    };
    auto image = [](StoryEngine&, const std::string& url) -> std::function<bool()> {
        std::shared_ptr<QXImage> held(QXImage::createObj());
        held->setTextureFile(url, 0);
        return [held] { return held->getTexture() != nullptr; };
    };
    auto shape = [](StoryEngine&, const std::string& url) -> std::function<bool()> {
        std::shared_ptr<QXShapeImage> held(QXShapeImage::createObj());
        held->setTexture(url);
        return [held] { return held->getTexture() != nullptr; };
    };
    auto layer = [](StoryEngine&, const std::string& url) -> std::function<bool()> {
        auto held = std::make_shared<QXTerrainChunk::Texture>();
        held->load(url);
        return [held] { return held->getTexture() != nullptr; };
    };
    const Case cases[] = {
        {"scene as config", "s/scene.txt", kConfig, scene},
        {"scene as lines", "s/scene.txt", kLines, scene},
        {"map as config", "s/m.txt", kConfig, sceneMap},
        {"map as document", "s/m.xml", kDocument, sceneMap},
        {"image as config", "i/pic.txt", kConfig, image},
        {"image as document", "i/pic.xml", kDocument, image},
        {"shape picture as config", "i/shape.txt", kConfig, shape},
        {"shape picture as document", "i/shape.xml", kDocument, shape},
        {"terrain layer as config", "i/layer.txt", kConfig, layer},
        {"terrain layer as document", "i/layer.xml", kDocument, layer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoryEngine engine;
        engine.serve(c.url, c.body);
        std::function<bool()> took = c.start(engine, c.url);
        // A map is asked for once its scene document has arrived.
        ASSERT_TRUE(
            engine.pumpUntil([&] { return !engine.assets.isPending("s/a.scene") && !engine.assets.isPending(c.url); }));
        // The file did arrive and was built as its own kind.
        const std::string url = c.url;
        EXPECT_TRUE(engine.assets.getConfigFile(url) || engine.assets.getXML(url) || engine.assets.getLineText(url));
        EXPECT_FALSE(took());
        took = nullptr;
        engine.endFrame();
    }
}
