// Terrain block files: any bytes are either read into the terrain whole or
// refused whole (the terrain then keeps its grids), never read past their
// end; what a block read in writes back reads again on a fresh terrain. The
// terrain read first lies in a scene with a lamp, so that reading also
// bakes the lamp into the lamp-light cells and into every water and flower
// built from the bytes.
#include "FuzzCheck.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "core/QXByteArray.h"
#include "world/QXLamp.h"
#include "world/QXScene.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainObj.h"

namespace {

const char* const kTextures[] = {"a.png", "b.png", "c.png"};

// 2 x 2 chunks of 8 x 8 cells in one block, with three textures.
std::unique_ptr<QXTerrain> makeTerrain()
{
    std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
    t->initWithSize(2, 2, 8, 16, 2, true);
    t->mTextures.assign(std::begin(kTextures), std::end(kTextures));
    return t;
}

// A scene of the same terrain with one lamp over it and its lamp-light
// cells sized.
std::unique_ptr<QXScene> makeLitScene()
{
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->initWithEmpty(2, 2, 8, 16, 16, 2);
    auto* lamp = QXLamp::createObj();
    lamp->position = QXVector3(40.0f, 40.0f, 20.0f);
    lamp->range = 100;
    scene->listLamp(lamp);
    scene->genLightBake();
    QXTerrain* t = scene->getTerrain();
    FUZZ_CHECK(t != nullptr && !t->mLampCells.empty());
    t->mTextures.assign(std::begin(kTextures), std::end(kTextures));
    return scene;
}

bool readAll(QXTerrain* t, const std::shared_ptr<QXByteArray>& bytes)
{
    std::unique_ptr<QXTerrainObj> block(QXTerrainObj::createObj());
    if (!block->init(bytes, "fuzz/0_0.terrain") || !block->bindTerrain(t))
        return false;
    for (int guard = 0; guard < 64 && !block->isLoaded(); ++guard)
        FUZZ_CHECK(block->loadStep());
    FUZZ_CHECK(block->isLoaded());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = std::make_shared<QXByteArray>();
    if (!bytes->init(static_cast<uint32_t>(size)))
        return 0;
    if (size > 0)
        std::memcpy(bytes->data(), data, size);
    std::unique_ptr<QXScene> scene = makeLitScene();
    QXTerrain* t = scene->getTerrain();
    if (!readAll(t, bytes)) {
        for (float h : t->mHeightVals)
            FUZZ_CHECK(h == 0.0f);
        for (uint32_t w : t->mAlphaData)
            FUZZ_CHECK(w == 0xFFFFFFFFu);
        FUZZ_CHECK(t->mWaters.empty() && t->mFlowers.empty());
        return 0;
    }
    for (int64_t i = 0; i < t->mLampCells.size(); ++i)
        FUZZ_CHECK(!t->mLampCells.at(i) || t->mLampCells.at(i)->a == 1.0f);
    QXTerrainObj writer;
    writer.setBlock(0, 0, t);
    QXByteArray out;
    FUZZ_CHECK(writer.writeByteArray(out));
    auto again = std::make_shared<QXByteArray>();
    FUZZ_CHECK(again->init(out.getPosition()));
    std::memcpy(again->data(), out.data(), out.getPosition());
    std::unique_ptr<QXTerrain> back = makeTerrain();
    back->mTextures = t->mTextures;
    FUZZ_CHECK(readAll(back.get(), again));
    FUZZ_CHECK(back->mColorVals == t->mColorVals);
    FUZZ_CHECK(back->mAlphaData == t->mAlphaData);
    return 0;
}
