#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "assets/QXAssets.h"
#include "assets/QXStepLoader.h"
#include "core/QXScheduler.h"
#include "display/QXImage.h"
#include "display/QXStage.h"
#include "render/QXTexture.h"
#include "render/QXTextureFactory.h"
#include "render/null/NullContext.h"
#include "tests/assets/FakeLoader.h"
#include "tests/support/CostAtScale.h"
#include "tests/support/TestModules.h"
#include "world/QXMap.h"
#include "world/QXMapQueue.h"
#include "world/QXMapUnit.h"
#include "world/QXTileUrl.h"
#include "world/WorldModule.h"

namespace {

using assets_test::FakeNetwork;

// A 4 x 3 map of 48 x 32 cells on an 800 x 600 stage, served by a fake
// network that holds every request until the test lets it finish.
class MapTilesTest : public ::testing::Test {
protected:
    MapTilesTest() : context(64, 64)
    {
        registerWorldModule(testModules());
        assets.useModules(testModules());
        assets_test::useFakeLoaders(assets, net);
        scheduler.addAnimatable(&stepLoader);
        stage.setWidth(800);
        stage.setHeight(600);
        net.deferred = true;
        QXMap::sTilePicPath = "tiles/";
        QXMap::sOccPicPath = "occ/";
        QXMap::sFillZero = true;
        EXPECT_TRUE(map.initWithEmpty(4 * 48, 3 * 32, 48, 32));
        for (auto& cell : map.getAStar()->tiles) {
            cell.picFile = 3;
            cell.picID = static_cast<uint16_t>(12 + cell.col + cell.row * 4);
        }
        // Occlusion pictures in two cells only.
        map.getAStar()->getCell(1, 0)->occFile = 1;
        map.getAStar()->getCell(1, 0)->occID = 5;
        map.getAStar()->getCell(2, 2)->occFile = 1;
        map.getAStar()->getCell(2, 2)->occID = 6;
    }
    ~MapTilesTest() override
    {
        scheduler.removeAnimatable(&stepLoader);
        QXMap::sTilePicPath.clear();
        QXMap::sOccPicPath.clear();
        QXMap::sFillZero = false;
        QXMap::sRoleCont.reset();
    }

    // Lets the pending requests fail (every attempt), running frames until
    // the queue settles.
    void failAll()
    {
        for (int i = 0; i < 400; ++i) {
            net.finishPending();
            scheduler.advance(16.0f);
        }
    }

    // Requests without the repeated attempts of one URL.
    std::vector<std::string> distinctRequests() const
    {
        std::vector<std::string> out;
        for (const std::string& url : net.requests) {
            if (std::find(out.begin(), out.end(), url) == out.end())
                out.push_back(url);
        }
        return out;
    }

    NullContext context;
    QXScheduler scheduler;
    QXStepLoader stepLoader;
    QXAssets assets;
    FakeNetwork net;
    QXStage stage;
    QXMap map;
};

TEST_F(MapTilesTest, TileUrlsAndAnimationBytes)
{
    EXPECT_EQ(QXTileUrl::url("tiles/", 3, 12, 0, true), "tiles/3/00011.png");
    EXPECT_EQ(QXTileUrl::url("tiles/", 3, 12, 0, false), "tiles/3/12.png");
    EXPECT_EQ(QXTileUrl::url("g/", 2, 7, 2, false), "g/2/9.png");
    EXPECT_EQ(QXTileUrl::url("g/", 2, 7, 2, true), "g/2/00008.png");
    struct Case {
        uint8_t anim;
        int frames, rate, blend;
    };
    const Case cases[] = {{0x84, 4, 2, 1}, {0x64, 4, 8, 0}, {0x01, 1, 2, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(QXTileUrl::frameCount(c.anim), c.frames) << int(c.anim);
        EXPECT_EQ(QXTileUrl::frameRate(c.anim), c.rate) << int(c.anim);
        EXPECT_EQ(QXTileUrl::blendType(c.anim), c.blend) << int(c.anim);
    }
}

// The priority is a script's number, saturated to an int: the picture layer
// goes one below it, and at the lowest int there is no lower one to take
// (the subtraction overflowed).
TEST_F(MapTilesTest, TheLowestPriorityStillMakesBothLayers)
{
    map.initMapQueue(INT_MIN);
    ASSERT_NE(map.getPicLayer(), nullptr);
    EXPECT_EQ(map.numChildren(), 2);
}

TEST_F(MapTilesTest, PicturesAreRequestedBottomRowFirstOneAtATimePerLayer)
{
    map.initMapQueue(0);
    map.initMapQueue(0);  // once only
    ASSERT_NE(map.getPicLayer(), nullptr);
    EXPECT_EQ(map.numChildren(), 2);
    EXPECT_EQ(map.getChildAt(0), map.getPicLayer());
    map.initMinimap("mini.png");
    ASSERT_NE(map.getMinimap(), nullptr);
    EXPECT_EQ(map.getChildAt(0), map.getMinimap());
    // Only cells with an occlusion picture get occlusion units.
    EXPECT_NE(map.getMapUnit(1, 0), nullptr);
    EXPECT_EQ(map.getMapUnit(0, 0), nullptr);
    EXPECT_NE(map.getMapUnit(0, 0, true), nullptr);

    net.requests.clear();
    map.updateQueue(0, 0, 1);
    scheduler.advance(16.0f);
    scheduler.advance(16.0f);
    // One request per layer is handed to the asset queue: the ground
    // layer's last visited cell (bottom row, rightmost) and the occlusion
    // layer's; the queue's one loader takes the first.
    ASSERT_NE(map.getPicLayer()->getLoading(), nullptr);
    EXPECT_EQ(map.getPicLayer()->getLoading()->getMapCol(), 3);
    EXPECT_EQ(map.getPicLayer()->getLoading()->getMapRow(), 2);
    ASSERT_NE(map.getOccLayer()->getLoading(), nullptr);
    EXPECT_EQ(map.getOccLayer()->getLoading()->getMapCol(), 2);
    EXPECT_EQ(map.getPicLayer()->loadStack.size(), 11u);
    // The third is the minimap's picture.
    EXPECT_EQ(assets.loadListeners.size(), 3u);
    EXPECT_EQ(assets.loadListeners.count("tiles/3/00022.png"), 1u);  // cell (3, 2): id 12 + 3 + 8
    EXPECT_EQ(assets.loadListeners.count("occ/1/00005.png"), 1u);    // cell (2, 2)
    EXPECT_TRUE(map.getMinimap()->isVisible());
    ASSERT_FALSE(distinctRequests().empty());
    EXPECT_EQ(distinctRequests()[0], "mini.png");
    failAll();
    std::vector<std::string> ground;
    for (const std::string& url : distinctRequests()) {
        if (url.rfind("tiles/", 0) == 0)
            ground.push_back(url);
    }
    std::vector<std::string> expected;
    for (int row = 2; row >= 0; --row) {
        for (int col = 3; col >= 0; --col)
            expected.push_back(QXTileUrl::url("tiles/", 3, 12 + col + row * 4, 0, true));
    }
    EXPECT_EQ(ground, expected);
    EXPECT_EQ(expected.back(), "tiles/3/00011.png");
    // Failed pictures leave nothing queued and hide the minimap.
    EXPECT_FALSE(map.getPicLayer()->hasWork());
    EXPECT_FALSE(map.getOccLayer()->hasWork());
    EXPECT_FALSE(map.getMinimap()->isVisible());
    EXPECT_EQ(map.getPicLayer()->numChildren(), 0);

    // The same view again: no rebuild, no request; refresh forces one.
    net.requests.clear();
    map.updateQueue(0, 0, 1);
    scheduler.advance(16.0f);
    EXPECT_TRUE(net.requests.empty());
    map.setMapUnit(0, 0, map.getMapUnit(0, 0, true), true, false, true);
    map.updateQueue(0, 0, 1);
    scheduler.advance(16.0f);
    EXPECT_FALSE(net.requests.empty());
    failAll();
}

TEST_F(MapTilesTest, ViewRangeAndScaleOfZero)
{
    map.initMapQueue(0);
    map.updateQueue(0, 0, 1);
    QXMapQueue* ground = map.getPicLayer();
    EXPECT_EQ(ground->colStart, 0);
    EXPECT_EQ(ground->colEnd, 17);
    EXPECT_EQ(ground->rowStart, 0);
    EXPECT_EQ(ground->rowEnd, 19);
    failAll();
    // A scale of 0 would divide by zero: the call changes nothing.
    map.updateQueue(100, 100, 0);
    EXPECT_EQ(ground->colEnd, 17);
}

TEST_F(MapTilesTest, MapUnitsByColumnAndRowAndReplacedUnits)
{
    map.initMapQueue(0);
    // Column 4 is past the edge; the combined index would name cell (0, 1).
    EXPECT_EQ(map.getMapUnit(4, 0, true), nullptr);
    EXPECT_EQ(map.getMapUnit(-1, 1, true), nullptr);
    EXPECT_NE(map.getMapUnit(0, 1, true), nullptr);
    QXMapUnit other;
    map.setMapUnit(4, 0, &other, true);
    EXPECT_NE(map.getMapUnit(0, 1, true), &other);

    // The unit loading is replaced with disposeOld: its request is cancelled
    // and the layer goes on with the next one.
    map.updateQueue(0, 0, 1);
    QXMapQueue* ground = map.getPicLayer();
    QXMapUnit* loading = ground->getLoading();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->getMapCol(), 3);
    EXPECT_EQ(loading->getMapRow(), 2);
    map.setMapUnit(3, 2, &other, true, true);
    EXPECT_EQ(map.getMapUnit(3, 2, true), &other);
    ASSERT_NE(ground->getLoading(), nullptr);
    EXPECT_EQ(ground->getLoading()->getMapCol(), 2);
    // A queued unit replaced the same way leaves the load stack.
    QXMapUnit* queued = map.getMapUnit(0, 0, true);
    const std::size_t before = ground->queuedUnits();
    map.setMapUnit(0, 0, nullptr, true, true);
    EXPECT_EQ(ground->queuedUnits(), before - 1);
    for (const auto& each : ground->loadStack)
        EXPECT_NE(each.get(), queued);
    map.setMapUnit(3, 2, nullptr, true, false);
    failAll();
}

// A map whose cells hold more pictures than the layers may make units for
// (a map file gives them at a byte or two a cell) is refused at
// initMapQueue with one line: no layers, no units.
TEST_F(MapTilesTest, PictureUnitsPastTheBoundAreRefusedWithOneLine)
{
    QXMap big;
    ASSERT_TRUE(big.initWithEmpty(1024 * 48, 512 * 32, 48, 32));
    for (auto& cell : big.getAStar()->tiles) {
        cell.picID = 1;
        cell.occID = cell.col % 2 == 0 ? 1 : 0;
    }
    testing::internal::CaptureStdout();
    big.initMapQueue(0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_NE(printed.find("786432 cell pictures"), std::string::npos) << printed;
    EXPECT_EQ(big.getPicLayer(), nullptr);
    EXPECT_EQ(big.getOccLayer(), nullptr);
    EXPECT_EQ(big.getMapUnit(0, 0, true), nullptr);
}

// An editor clears a map's pictures cell by cell: each cell costs the same
// on a map four times as large, with every unit made and queued.
TEST_F(MapTilesTest, ClearingACellCostsTheSameOnALargerMap)
{
    struct Holder {
        QXMap map;
        int next = 0;
    };
    auto make = [](Holder& h, int side) {
        ASSERT_TRUE(h.map.initWithEmpty(side * 48, side * 32, 48, 32));
        for (auto& cell : h.map.getAStar()->tiles) {
            cell.picFile = 3;
            cell.picID = 1;
        }
        h.map.initMapQueue(0);
        // Zoomed far out: the whole map is in view, every unit queued.
        h.map.updateQueue(0, 0, 0.001f);
        ASSERT_GT(h.map.getPicLayer()->loadStack.size(), static_cast<std::size_t>(side * side / 2));
    };
    Holder small, large;
    make(small, 64);
    make(large, 128);
    auto forms = [](Holder& h, int side) {
        return std::vector<costatscale::Form>{{"clear and dispose", [&h, side] {
                                                   // Cells of the middle rows, new ones each batch.
                                                   for (int k = 0; k < 48; ++k, ++h.next) {
                                                       const int i = side * side / 2 + h.next;
                                                       ASSERT_NE(h.map.getMapUnit(i % side, i / side, true), nullptr);
                                                       h.map.setMapUnit(i % side, i / side, nullptr, true, true);
                                                   }
                                               }}};
    };
    costatscale::expectFlat(forms(small, 64), forms(large, 128));
}

// A script's unit is held weakly by its layer, so the collector may take it
// while its picture is on the way. Whether that picture then arrives or
// fails, and whether or not the view moves before it does, the layer goes on
// with the rest of its queue, one request at a time, and the late picture is
// given to no other unit.
TEST_F(MapTilesTest, AUnitCollectedWhileLoadingLetsTheLayerGoOn)
{
    // A red RGB picture of one pixel.
    const std::string kOnePixelPng(
        "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
        "\x08\x02\x00\x00\x00\x90\x77\x53\xDE\x00\x00\x00\x0C\x49\x44\x41\x54\x78\x9C\x63\xF8\xCF\xC0\x00"
        "\x00\x03\x01\x01\x00\xC9\xFE\x92\xEF\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
        69);
    assets.setBuilder(".png", [](const QXAssets::Bytes& bytes, const std::string&) {
        return static_cast<QXObject*>(createTextureFromFileBytes(bytes.get()));
    });
    const std::string first = "tiles/3/00022.png";  // cell (3, 2), the first requested
    struct Case {
        bool arrives;
        bool rebuildFirst;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        const std::string which = std::string(c.arrives ? "arrives" : "fails") + (c.rebuildFirst ? ", rebuilt" : "");
        QXMap grid;
        ASSERT_TRUE(grid.initWithEmpty(4 * 48, 3 * 32, 48, 32));
        for (auto& cell : grid.getAStar()->tiles) {
            cell.picFile = 3;
            cell.picID = static_cast<uint16_t>(12 + cell.col + cell.row * 4);
        }
        grid.getAStar()->getCell(3, 2)->picAnim = 0x23;  // three frames
        grid.initMapQueue(0);
        if (c.arrives)
            net.succeed(first, kOnePixelPng);
        auto* scripted = new QXMapUnit();
        scripted->setMapCol(3);
        scripted->setMapRow(2);
        grid.setMapUnit(3, 2, scripted, true, false, true);
        net.requests.clear();
        grid.updateQueue(0, 0, 1);
        QXMapQueue* ground = grid.getPicLayer();
        ASSERT_EQ(ground->getLoading(), scripted) << which;
        // The unit's texture is its first picture, animated or not.
        EXPECT_EQ(scripted->getResUrl(), first) << which;
        ASSERT_EQ(scripted->getFrameUrls().size(), 3u) << which;
        EXPECT_EQ(scripted->getFrameUrls().front(), first) << which;
        scheduler.advance(16.0f);  // the request goes out

        delete scripted;
        EXPECT_EQ(grid.getMapUnit(3, 2, true), nullptr) << which;
        if (c.rebuildFirst) {
            grid.setMapUnit(0, 0, grid.getMapUnit(0, 0, true), true, false, true);
            grid.updateQueue(0, 0, 1);
            EXPECT_TRUE(assets.loadListeners[first].empty()) << which;
        }
        failAll();
        EXPECT_FALSE(ground->hasWork()) << which;
        EXPECT_EQ(ground->getLoading(), nullptr) << which;
        std::vector<std::string> pictures;
        for (const std::string& url : distinctRequests()) {
            if (url.rfind("tiles/", 0) == 0)
                pictures.push_back(url);
        }
        EXPECT_EQ(pictures.size(), 12u) << which;
        EXPECT_EQ(assets.getTexture(first) != nullptr, c.arrives) << which;
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 4; ++col) {
                QXMapUnit* unit = grid.getMapUnit(col, row, true);
                EXPECT_TRUE(unit == nullptr || unit->getTexture() == nullptr) << which << " " << col << "," << row;
            }
        }
        // Removed, the texture is no longer the queue's: the test frees it.
        QXObject* texture = assets.getTexture(first);
        assets.removeResource(first);
        delete texture;
    }
}

// A picture the asset queue already keeps arrives inside the request for
// it, and the layer's handler asks for the next one. A large map viewed
// zoomed out, whose cells share one picture, takes those arrivals in turn:
// thousands of them do not run the stack out.
TEST_F(MapTilesTest, ManyCellsSharingAKeptPictureLoadInTurn)
{
    assets.setBuilder(".png", [](const QXAssets::Bytes& bytes, const std::string&) {
        return static_cast<QXObject*>(createTextureFromFileBytes(bytes.get()));
    });
    const std::string kOnePixelPng(
        "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
        "\x08\x02\x00\x00\x00\x90\x77\x53\xDE\x00\x00\x00\x0C\x49\x44\x41\x54\x78\x9C\x63\xF8\xCF\xC0\x00"
        "\x00\x03\x01\x01\x00\xC9\xFE\x92\xEF\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
        69);
    const std::string picture = "tiles/3/00000.png";
    net.succeed(picture, kOnePixelPng);
    auto grid = std::make_unique<QXMap>();
    ASSERT_TRUE(grid->initWithEmpty(200 * 48, 200 * 32, 48, 32));
    for (auto& cell : grid->getAStar()->tiles) {
        cell.picFile = 3;
        cell.picID = 1;
    }
    grid->initMapQueue(0);
    grid->updateQueue(0, 0, 0.25f);
    QXMapQueue* ground = grid->getPicLayer();
    // Columns 0 to 66 and rows 0 to 74 (the ground layer adds column 67):
    // the view of 800 x 600 at a quarter.
    EXPECT_EQ(ground->colEnd, 67);
    EXPECT_EQ(ground->rowEnd, 75);
    for (int i = 0; i < 20 && ground->hasWork(); ++i) {
        net.finishPending();
        scheduler.advance(16.0f);
    }
    EXPECT_FALSE(ground->hasWork());
    EXPECT_EQ(std::count(net.requests.begin(), net.requests.end(), picture), 1) << "one download, the rest kept";
    ASSERT_EQ(ground->numChildren(), 68 * 75);
    for (int row = 0; row < 75; row += 7) {
        for (int col = 0; col < 68; col += 5) {
            QXMapUnit* unit = grid->getMapUnit(col, row, true);
            ASSERT_NE(unit, nullptr);
            EXPECT_NE(unit->getTexture(), nullptr) << col << "," << row;
        }
    }
    grid.reset();
    QXObject* texture = assets.getTexture(picture);
    assets.removeResource(picture);
    delete texture;
}

// A picture whose url is aliased to another kind of file (a config file, a
// document) arrives as what the queue built for that file: the unit stays
// without a texture, as for a missing picture, and the layer goes on.
TEST_F(MapTilesTest, APictureAliasedToAnotherKindOfFileIsAFailedLoad)
{
    const std::string first = "tiles/3/00022.png";  // cell (3, 2), the first requested
    struct Case {
        const char* url;
        const char* body;
    };
    for (const Case& c : {Case{"tiles/config.txt", "[tile]\r\nx=1"}, Case{"tiles/doc.xml", "<tile x=\"1\"/>"}}) {
        SCOPED_TRACE(c.url);
        QXMap grid;
        ASSERT_TRUE(grid.initWithEmpty(4 * 48, 3 * 32, 48, 32));
        for (auto& cell : grid.getAStar()->tiles) {
            cell.picFile = 3;
            cell.picID = static_cast<uint16_t>(12 + cell.col + cell.row * 4);
        }
        grid.initMapQueue(0);
        assets.setTextureAlias(c.url, first);
        net.succeed(c.url, c.body);
        grid.updateQueue(0, 0, 1);
        QXMapQueue* ground = grid.getPicLayer();
        ASSERT_NE(ground->getLoading(), nullptr);
        failAll();
        EXPECT_TRUE(assets.getConfigFile(c.url) || assets.getXML(c.url)) << "the file arrived as its own kind";
        EXPECT_FALSE(ground->hasWork());
        EXPECT_EQ(ground->getLoading(), nullptr);
        QXMapUnit* unit = grid.getMapUnit(3, 2, true);
        EXPECT_TRUE(unit == nullptr || unit->getTexture() == nullptr);
        assets.textureAliases.erase(first);
        assets.removeResource(c.url);
    }
}

// ".map" files through the asset queue: a good one becomes a map, a damaged
// one calls the failure listeners.
TEST_F(MapTilesTest, MapFilesThroughTheAssetQueue)
{
    net.deferred = false;
    std::string good;
    for (int32_t v : {96, 32, 0, 0})
        good.append(reinterpret_cast<const char*>(&v), 4);
    good += std::string("\0\0\0\0\x30\0\x20\0", 8);
    good += std::string("\0\x01", 2);
    net.succeed("maps/town_2.map", good);
    net.succeed("maps/bad.map", good.substr(0, 25));
    struct Seen {
        QXObject* loaded = nullptr;
        int failures = 0;
        void onLoad(void* arg) { loaded = static_cast<QXObject*>(arg); }
        void onFail(void*) { ++failures; }
    } seen;
    testing::internal::CaptureStdout();
    assets.loadFile("maps/town_2.map", QXFunction::fromMethod(&seen, &Seen::onLoad));
    assets.setFailureListener("maps/bad.map", QXFunction::fromMethod(&seen, &Seen::onFail));
    assets.loadFile("maps/bad.map", QXFunction::fromMethod(&seen, &Seen::onLoad));
    for (int i = 0; i < 20; ++i)
        scheduler.advance(16.0f);
    const std::string out = testing::internal::GetCapturedStdout();
    auto* loaded = dynamic_cast<QXMap*>(seen.loaded);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getName(), "town");
    EXPECT_FALSE(loaded->getAStar()->isWalkable(60, 5));
    EXPECT_EQ(seen.failures, 1);
    EXPECT_NE(out.find("maps/bad.map"), std::string::npos) << out;
    QXWeakRef<QXMap> watch(loaded);
    assets.removeResource("maps/town_2.map");
    ASSERT_EQ(watch.get(), loaded) << "removed, the map is no longer the queue's, and not freed by it";
    EXPECT_FALSE(loaded->isOwnedByEngine());
    delete loaded;
}

TEST_F(MapTilesTest, DisposeLetsGoOfLayersAndMinimap)
{
    auto* owned = new QXMap();
    ASSERT_TRUE(owned->initWithEmpty(96, 64, 48, 32));
    owned->getAStar()->getCell(0, 0)->picID = 1;
    owned->initMapQueue(0);
    owned->initMinimap("m.png");
    owned->updateQueue(0, 0, 1);
    owned->dispose();
    EXPECT_EQ(owned->getPicLayer(), nullptr);
    EXPECT_EQ(owned->getMinimap(), nullptr);
    EXPECT_EQ(owned->numChildren(), 0);
    delete owned;
    failAll();
}

}  // namespace

namespace {

// The minimap, a picture layer and the units a layer made belong to the map,
// but are display objects a script can delete: one deleted that way leaves
// the map first, so the map neither hands it out nor frees it again.
TEST_F(MapTilesTest, PartsDeletedBeforeTheMapAreNotFreedAgain)
{
    enum Part { MINIMAP, LAYER, LOADING_UNIT, QUEUED_UNIT };
    struct Case {
        const char* name;
        Part part;
    };
    for (const Case& c : {Case{"the minimap", MINIMAP}, Case{"the picture layer", LAYER},
                          Case{"the unit loading", LOADING_UNIT}, Case{"a queued unit", QUEUED_UNIT}}) {
        SCOPED_TRACE(c.name);
        auto* owned = new QXMap();
        ASSERT_TRUE(owned->initWithEmpty(4 * 48, 3 * 32, 48, 32));
        for (auto& cell : owned->getAStar()->tiles) {
            cell.picFile = 3;
            cell.picID = static_cast<uint16_t>(12 + cell.col + cell.row * 4);
        }
        owned->initMapQueue(0);
        owned->initMinimap("m.png");
        owned->updateQueue(0, 0, 1);
        QXMapQueue* ground = owned->getPicLayer();
        ASSERT_NE(ground, nullptr);
        ASSERT_NE(ground->getLoading(), nullptr);
        switch (c.part) {
        case MINIMAP:
            delete owned->getMinimap();
            EXPECT_EQ(owned->getMinimap(), nullptr);
            break;
        case LAYER:
            delete ground;
            EXPECT_EQ(owned->getPicLayer(), nullptr);
            owned->updateQueue(0, 0, 1);
            break;
        case LOADING_UNIT: {
            QXMapUnit* unit = ground->getLoading();
            const int col = unit->getMapCol(), row = unit->getMapRow();
            delete unit;
            EXPECT_EQ(owned->getMapUnit(col, row, true), nullptr);
            break;
        }
        case QUEUED_UNIT:
            delete owned->getMapUnit(0, 0, true);
            EXPECT_EQ(owned->getMapUnit(0, 0, true), nullptr);
            break;
        }
        failAll();
        delete owned;
    }
}

}  // namespace
