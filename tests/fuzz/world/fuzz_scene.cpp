// Scene documents: any bytes read into a scene never read past a value's
// pieces or crash, every scene has its weather 0, and what a scene read in
// writes back reads again into the same document.
#include "FuzzCheck.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/QXXMLTree.h"
#include "world/QXScene.h"
#include "world/QXSceneWeather.h"
#include "world/QXTerrain.h"

namespace {

const char* const kUrl = "fuzz/s1/scene.xml";

// The terrain's own bound lets a document ask for hundreds of megabytes of
// grids; the harness keeps to small ones so that runs stay fast.
bool smallTerrain(QXXML& document)
{
    std::unique_ptr<QXXML> node(document.element("terrain"));
    if (!node || !node->hasElement())
        return true;
    const int64_t col = node->getInt("col"), row = node->getInt("row"), tile = node->getInt("tile");
    return col >= 0 && row >= 0 && tile >= 0 && col * row <= 64 && tile <= 32;
}

std::string written(QXScene& scene)
{
    QXXMLTree out;
    out.init("scene");
    out.set("version", "1.0");
    scene.saveXML(&out);
    return out.saveText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QXXMLTree document;
    document.loadText(reinterpret_cast<const char*>(data), size);
    if (!smallTerrain(document))
        return 0;
    std::string first;
    {
        std::unique_ptr<QXScene> scene(QXScene::createObj());
        scene->setResUrl(kUrl);
        scene->loadXML(&document);
        // A terrain sizes the scene when the document does not.
        if (scene->getTerrain() && document.read("sceneWidth").empty())
            FUZZ_CHECK(scene->getSceneWidth() > 0);
        // Weather 0 always exists, and the current weather is one of the
        // scene's own.
        FUZZ_CHECK(scene->getWeather(0) != nullptr);
        FUZZ_CHECK(scene->getCurrWeather() != nullptr && scene->getCurrWeather()->mID == 0);
        first = written(*scene);
    }
    QXTerrain::releaseTerrain(kUrl);
    QXXMLTree again;
    again.loadText(first);
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->setResUrl(kUrl);
    scene->loadXML(&again);
    const std::string second = written(*scene);
    if (second != first)
        std::fprintf(stderr, "written once:\n%s\nwritten again:\n%s\n", first.c_str(), second.c_str());
    FUZZ_CHECK(second == first);
    scene.reset();
    QXTerrain::releaseTerrain(kUrl);
    return 0;
}
