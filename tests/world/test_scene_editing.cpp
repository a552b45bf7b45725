// Scene editing: resizing over the old terrain and map, and the lamp bake
// driven by the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "character/QXEntity.h"
#include "core/QXDisposePool.h"
#include "core/QXWeakRef.h"
#include "core/QXXMLTree.h"
#include "model/QXObj3D.h"
#include "tests/support/CostAtScale.h"
#include "tests/world/SceneTestSupport.h"
#include "world/QXAStar.h"
#include "world/QXAStarTile.h"
#include "world/QXLamp.h"
#include "world/QXSceneObj.h"
#include "world/QXTerrainChunk.h"
#include "world/QXWater.h"

namespace {

using scene_test::SceneEngine;

class SceneEditingTest : public ::testing::Test {
protected:
    SceneEngine engine;
};

TEST_F(SceneEditingTest, ChangeSceneShiftsTheGridsTexturesAndMapCells)
{
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->initWithEmpty(4, 3, 8, 32, 32);
    QXTerrain* old = scene->getTerrain();
    ASSERT_NE(old, nullptr);
    const int W = old->gridWidth();
    for (std::size_t i = 0; i < old->mHeightVals.size(); ++i) {
        old->mHeightVals[i] = static_cast<float>(i);
        old->mGroundVals[i] = static_cast<float>(i) + 0.5f;
        old->mColorVals[i] = static_cast<uint32_t>(i * 3);
        old->mAlphaData[i] = static_cast<uint32_t>(i * 7);
    }
    old->getTerrainChunk(1, 0)->mTextureFiles = {"a.png", "b.png"};
    old->getTerrainChunk(0, 0)->mTextureFiles = {"z.png"};
    QXAStar* oldGrid = scene->getMap()->getAStar();
    oldGrid->getCell(8, 2)->tile = 0x31;
    oldGrid->getCell(3, 2)->tile = 0x11;
    scene->getMap()->resUrl = "maps/town.map";
    QXWeakRef<QXTerrain> oldRef(old);
    std::vector<float> oldHeights = old->mHeightVals;

    // Both offsets 0 and the same sizes: nothing at all.
    scene->changeScene(0, 0, 4, 3, 32);
    EXPECT_EQ(scene->getTerrain(), old);

    scene->changeScene(1, 0, 3, 3, 32);
    QXTerrain* now = scene->getTerrain();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(oldRef.get(), nullptr) << "the replaced terrain was the scene's: deleted";
    EXPECT_EQ(now->getCol(), 3);
    EXPECT_EQ(scene->getSceneWidth(), 3 * 8 * 32);
    const int newW = now->gridWidth();
    for (int r = 0; r < now->gridHeight(); ++r) {
        for (int c = 0; c < newW; ++c) {
            const std::size_t to = static_cast<std::size_t>(r * newW + c);
            const std::size_t from = static_cast<std::size_t>(r * W + c + 8);
            ASSERT_FLOAT_EQ(now->mHeightVals[to], oldHeights[from]) << r << "," << c;
            ASSERT_FLOAT_EQ(now->mGroundVals[to], oldHeights[from] + 0.5f);
            ASSERT_EQ(now->mColorVals[to], from * 3);
            ASSERT_EQ(now->mAlphaData[to], from * 7);
        }
    }
    EXPECT_EQ(now->getTerrainChunk(0, 0)->mTextureFiles, (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_TRUE(now->getTerrainChunk(2, 2)->mTextureFiles.empty());
    QXAStar* grid = scene->getMap()->getAStar();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->getTileXNum(), 24);
    EXPECT_EQ(grid->getCell(0, 2)->tile, 0x31);
    EXPECT_EQ(scene->getMap()->resUrl, "maps/town.map");

    // A negative offset makes room before the old content.
    scene->changeScene(-1, -1, 4, 4, 32);
    QXTerrain* grown = scene->getTerrain();
    const int gw = grown->gridWidth();
    EXPECT_FLOAT_EQ(grown->mHeightVals[static_cast<std::size_t>(8 * gw + 8)], oldHeights[8]);
    EXPECT_FLOAT_EQ(grown->mHeightVals[0], 0.0f);
    EXPECT_EQ(scene->getMap()->getAStar()->getCell(8, 10)->tile, 0x31);
    // Sizes the terrain cannot take change nothing.
    scene->changeScene(0, 0, 4, 4, 0);
    EXPECT_EQ(scene->getTerrain(), grown);
}

TEST_F(SceneEditingTest, ChangeSceneNeedsATerrainAndAMap)
{
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->changeScene(1, 0, 3, 3, 32);
    EXPECT_EQ(scene->getTerrain(), nullptr);
    EXPECT_EQ(scene->getSceneWidth(), 0);
}

TEST_F(SceneEditingTest, LightBakeReachesTerrainCellsAndWaters)
{
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->initWithEmpty(2, 2, 8, 32, 32);
    QXTerrain* terrain = scene->getTerrain();
    auto* water = QXWater::createObj();
    water->mHeight = 1.0f;
    water->addCell(terrain, 0, 1, 1);
    terrain->addWater(water);
    auto* lamp = QXLamp::createObj();
    lamp->position = QXVector3(48, 48, 10);
    lamp->range = 100;
    lamp->color = QXColor{1, 0.5f, 0, 1};
    scene->listLamp(lamp);

    EXPECT_EQ(scene->getLampLight(48, 48), nullptr) << "no cells before a bake";
    scene->genLightBake();
    const QXColor* cell = scene->getLampLight(48, 48);
    ASSERT_NE(cell, nullptr);
    EXPECT_GT(cell->r, 0.0f);
    EXPECT_FLOAT_EQ(cell->b, 0.0f);
    EXPECT_EQ(scene->getLampLight(500, 500), nullptr) << "out of the lamp's range";
    EXPECT_EQ(scene->getLampLight(static_cast<float>(scene->getSceneWidth()), 0), nullptr);
    EXPECT_EQ(scene->getLampLight(-1, 0), nullptr);
    // The vertex under the lamp (column 1, row 1 of 32-unit cells).
    const QXColor& lit = terrain->mLampLights[static_cast<std::size_t>(1 * terrain->gridWidth() + 1)];
    EXPECT_GT(lit.r, 0.0f);
    EXPECT_FLOAT_EQ(terrain->mLampLights.back().r, 0.0f);
    bool waterLit = false;
    water->editVertices([&](float* v) { waterLit = waterLit || v[3] > 0.0f; });
    EXPECT_TRUE(waterLit);

    // Without lamps the next bake clears the light the last one left.
    EXPECT_TRUE(scene->delLamp(0));
    scene->genLightBake();
    EXPECT_FLOAT_EQ(terrain->mLampLights[static_cast<std::size_t>(1 * terrain->gridWidth() + 1)].r, 0.0f);
}

}  // namespace

namespace {

// What a scene writes for an object a script placed: the skin and texture
// transform its entity has, which the record never held.
TEST_F(SceneEditingTest, SavedObjectsKeepTheSkinAndTextureTransformOfTheirEntities)
{
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->initWithEmpty(2, 2, 8, 32, 32);
    QXEntity* entity = QXEntity::createObj();
    entity->setSkinID(0, "stone");
    entity->setUVtransform("0.5,0.25,2,2");
    ASSERT_NE(scene->addSceneObj(entity), nullptr);
    QXXMLTree document;
    document.init("scene");
    scene->saveXML(&document);
    std::unique_ptr<QXXML> node(document.element("sceneObj"));
    ASSERT_TRUE(node && node->hasElement());
    EXPECT_EQ(node->read("texture"), "stone");
    EXPECT_EQ(node->read("uvtrans"), "0.5,0.25,2,2");
}

// One holder per object: a record takes an entity from the record that held
// it, refuses what is not a record's to own (a terrain's chunk, the scene or
// what it is drawn in), and a record deleted on its own leaves the scene's
// lists. Each case would otherwise free something twice.
TEST_F(SceneEditingTest, RecordsTakeOnlyWhatTheyMayOwnAndMoveEntitiesBetweenThem)
{
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->initWithEmpty(2, 2, 8, 32, 32);
    std::unique_ptr<QXScene> other(QXScene::createObj());
    other->initWithEmpty(1, 1, 8, 32, 32);
    QXObj3D holder;
    holder.addChild(scene.get());

    QXObj3D* refused[] = {scene->getTerrain()->getChunk(0), other->getTerrain()->getChunk(0), scene.get(), &holder};
    for (QXObj3D* object : refused) {
        EXPECT_EQ(scene->addSceneObj(object), nullptr);
        EXPECT_EQ(scene->addLamp(object), nullptr);
    }
    EXPECT_EQ(scene->getSceneObjSize(), 0);
    // A lamp given its own scene as marker before it joins lets it go.
    auto* lamp = QXLamp::createObj();
    lamp->obj = scene.get();
    scene->listLamp(lamp);
    lamp->initWithScene(scene.get(), nullptr, false);
    EXPECT_EQ(lamp->obj.get(), nullptr);

    // An entity moves from record to record, across scenes and kinds.
    QXEntity* entity = QXEntity::createObj();
    QXWeakRef<QXEntity> alive(entity);
    QXSceneObj* first = scene->addSceneObj(entity);
    ASSERT_NE(first, nullptr);
    QXSceneObj* second = other->addSceneObj(entity);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->obj.get(), nullptr);
    EXPECT_EQ(second->obj.get(), entity);
    QXLamp* marked = scene->addLamp(entity);
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(second->obj.get(), nullptr);
    EXPECT_EQ(marked->obj.get(), entity);

    // Records deleted on their own leave the lists.
    delete first;
    EXPECT_EQ(scene->getSceneObjSize(), 0);
    delete lamp;
    ASSERT_EQ(scene->getLampSize(), 1);
    EXPECT_EQ(scene->getLampAt(0), marked);
    other.reset();
    EXPECT_TRUE(alive) << "the entity is the lamp's now";
    holder.removeChild(scene.get());
    scene.reset();
    EXPECT_FALSE(alive);
}

}  // namespace

namespace {

// The record of an entity as a walk of the list finds it: the first one
// whose field holds it.
int walkedIndex(const QXScene& scene, const QXObj3D* entity)
{
    int i = 0;
    for (QXSceneObj* record : scene.sceneObjList()) {
        if (record->obj.get() == entity)
            return i;
        ++i;
    }
    return -1;
}

// Records keep finding their entities, and refusing them, while the fields
// change under the scene: an entity deleted elsewhere, taken by another
// scene's record, by a lamp, by another record of the same scene through
// its field, records reordered, deleted on their own or listed from
// outside.
TEST_F(SceneEditingTest, AnEntityIsFoundInItsRecordWhateverTookOrDeletedIt)
{
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->initWithEmpty(2, 2, 8, 32, 32);
    std::unique_ptr<QXScene> other(QXScene::createObj());
    other->initWithEmpty(1, 1, 8, 32, 32);
    std::vector<QXWeakRef<QXObj3D>> entities;
    for (int i = 0; i < 6; ++i) {
        QXEntity* entity = QXEntity::createObj();
        entities.emplace_back(entity);
        ASSERT_NE(scene->addSceneObj(entity), nullptr);
    }
    QXObj3D* const e[] = {entities[0].get(), entities[1].get(), entities[2].get(),
                          entities[3].get(), entities[4].get(), entities[5].get()};
    QXEntity* stranger = QXEntity::createObj();
    std::unique_ptr<QXObj3D> strangerOwner(stranger);
    auto agrees = [&](const char* step) {
        SCOPED_TRACE(step);
        // The entities still alive, one held by nothing here, and none.
        std::vector<QXObj3D*> probes{stranger, nullptr};
        for (const QXWeakRef<QXObj3D>& entity : entities)
            if (entity)
                probes.push_back(entity.get());
        for (QXObj3D* probe : probes) {
            EXPECT_EQ(scene->findSceneObjIndex(probe), walkedIndex(*scene, probe));
            EXPECT_EQ(scene->getSceneObj(probe), scene->getSceneObjAt(walkedIndex(*scene, probe)));
        }
    };
    agrees("built");
    EXPECT_EQ(scene->findSceneObjIndex(e[3]), 3);
    EXPECT_EQ(scene->addSceneObj(e[3]), nullptr) << "held here already";

    // Deleted elsewhere: its record stays, without an entity, and is the
    // first one without.
    delete e[1];
    EXPECT_EQ(scene->getSceneObjSize(), 6);
    EXPECT_EQ(scene->findSceneObjIndex(nullptr), 1);
    agrees("an entity deleted elsewhere");

    // Taken by another scene's record: no longer here, and taken back.
    ASSERT_NE(other->addSceneObj(e[2]), nullptr);
    EXPECT_EQ(scene->findSceneObjIndex(e[2]), -1);
    EXPECT_EQ(scene->getSceneObj(e[2]), nullptr);
    EXPECT_EQ(other->findSceneObjIndex(e[2]), 0);
    agrees("moved to another scene");
    QXSceneObj* back = scene->addSceneObj(e[2]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(scene->findSceneObjIndex(e[2]), 6);
    EXPECT_EQ(other->findSceneObjIndex(e[2]), -1);
    EXPECT_EQ(scene->findSceneObjIndex(nullptr), 1);

    // Taken by a lamp: no record holds it.
    ASSERT_NE(scene->addLamp(e[4]), nullptr);
    EXPECT_EQ(scene->findSceneObjIndex(e[4]), -1);
    agrees("taken by a lamp");

    // Given through a field to another record of this scene: found there,
    // and refused again.
    scene->getSceneObjAt(5)->obj = e[0];
    EXPECT_EQ(scene->findSceneObjIndex(e[0]), 5);
    EXPECT_EQ(scene->findSceneObjIndex(e[5]), -1);
    EXPECT_EQ(scene->addSceneObj(e[0]), nullptr);
    scene->getSceneObjAt(4)->obj = stranger;
    (void)strangerOwner.release();  // the record frees it now
    EXPECT_EQ(scene->findSceneObjIndex(stranger), 4);
    agrees("given through fields");

    // Reordered, deleted on its own, deleted through the scene.
    ASSERT_TRUE(scene->switchSceneObj(5, 0));
    EXPECT_EQ(scene->findSceneObjIndex(e[0]), 0);
    EXPECT_EQ(scene->findSceneObjIndex(e[3]), 4);
    agrees("reordered");
    delete scene->getSceneObjAt(1);
    EXPECT_EQ(scene->findSceneObjIndex(e[3]), 3);
    agrees("a record deleted on its own");
    ASSERT_TRUE(scene->delSceneObj(e[3]));
    delete e[3];  // disposed, not deleted: the caller's again
    EXPECT_EQ(scene->findSceneObjIndex(stranger), 3);
    EXPECT_EQ(scene->findSceneObjIndex(e[2]), 4);
    agrees("a record deleted through the scene");

    // A record listed from outside is found too.
    QXEntity* listed = QXEntity::createObj();
    auto* record = QXSceneObj::createObj();
    record->obj = listed;
    record->initWithScene(scene.get(), scene->getSceneObjLayer(), false);
    scene->listSceneObj(record);
    EXPECT_EQ(scene->findSceneObjIndex(listed), scene->getSceneObjSize() - 1);
    EXPECT_EQ(scene->addSceneObj(listed), nullptr);
    agrees("listed from outside");
    // The entity left without a record goes back to one, to go with it.
    ASSERT_NE(scene->addSceneObj(e[5]), nullptr);
    EXPECT_EQ(scene->findSceneObjIndex(e[5]), scene->getSceneObjSize() - 1);
    scene.reset();
    other.reset();
    QXDisposePool::instance()->deleteCurrent();
    for (std::size_t i = 0; i < entities.size(); ++i)
        EXPECT_FALSE(entities[i]) << "entity " << i << " outlived its records";
}

// Building a scene of n records costs n: an add and a lookup by entity take
// the same at n and at 4n records, where a walk of the records took four
// times as long. Each figure is the quickest of several runs of a batch,
// so that a loaded machine does not make the larger scene look slower.
TEST_F(SceneEditingTest, AddingAndFindingARecordCostTheSameInALargerScene)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kBatch = 64;
    constexpr int kRuns = 8;
    struct Costs {
        double add = 0;
        double find = 0;
    };
    auto costsAt = [&](int n) {
        std::unique_ptr<QXScene> scene(QXScene::createObj());
        std::vector<QXObj3D*> entities;
        Costs costs{1e30, 1e30};
        auto addBatch = [&] {
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < kBatch; ++i) {
                QXObj3D* entity = QXObj3D::createObj();
                entities.push_back(entity);
                scene->addSceneObj(entity);
            }
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        while (static_cast<int>(entities.size()) < n - kBatch * kRuns)
            addBatch();
        for (int run = 0; run < kRuns; ++run)
            costs.add = std::min(costs.add, addBatch());
        EXPECT_EQ(scene->getSceneObjSize(), n);
        for (int run = 0; run < kRuns; ++run) {
            int found = 0;
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < kBatch; ++i)
                found += scene->getSceneObj(entities[entities.size() - 1 - i]) != nullptr;
            costs.find = std::min(costs.find, std::chrono::duration<double>(Clock::now() - start).count());
            EXPECT_EQ(found, kBatch);
        }
        return costs;
    };
    const Costs small = costsAt(2048);
    const Costs large = costsAt(4 * 2048);
    EXPECT_LT(large.add, small.add * 2.0) << small.add << " s then " << large.add << " s for " << kBatch << " adds";
    EXPECT_LT(large.find, small.find * 2.0)
        << small.find << " s then " << large.find << " s for " << kBatch << " lookups";
}

// Records without an entity and lamps without a marker are kept apart for
// nil: through random changes of the entities (set, let go, deleted
// elsewhere, taken by another record), of the markers and of both lists
// (added, moved, deleted on their own or through the scene), nil finds the
// first record a walk finds, and addLamp(nil) is refused exactly while a
// walk finds a lamp without a marker.
TEST_F(SceneEditingTest, NilFindsWhatAWalkFindsThroughRandomChanges)
{
    std::mt19937 random(5);
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->initWithEmpty(2, 2, 8, 32, 32);
    auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    // Lets go of what a field held, as its owner would have.
    auto letGo = [](QXRecordObj& field) {
        QXObj3D* held = field.get();
        field = nullptr;
        delete held;
    };
    for (int step = 0; step < 1500; ++step) {
        SCOPED_TRACE(step);
        const int records = scene->getSceneObjSize(), lamps = scene->getLampSize();
        QXSceneObj* record = records ? scene->getSceneObjAt(pick(records)) : nullptr;
        QXLamp* lamp = lamps ? scene->getLampAt(pick(lamps)) : nullptr;
        bool lampWithout = false;
        for (int i = 0; i < lamps; ++i)
            lampWithout = lampWithout || !scene->getLampAt(i)->obj.get();
        switch (random() % 12) {
        case 0:
        case 1:
            scene->addSceneObj(QXObj3D::createObj());
            break;
        case 2:
            EXPECT_EQ(scene->addSceneObj(nullptr) != nullptr, walkedIndex(*scene, nullptr) < 0);
            break;
        case 3:
            if (record)
                letGo(record->obj);
            break;
        case 4:
            if (record && record->obj.get())
                delete record->obj.get();
            else if (record)
                record->obj = QXObj3D::createObj();
            break;
        case 5:
            // Taken by another record (its own let go first).
            if (record && record->obj.get()) {
                QXSceneObj* taker = scene->getSceneObjAt(pick(records));
                if (taker != record)
                    letGo(taker->obj);
                taker->obj = record->obj.get();
            }
            break;
        case 6:
            scene->switchSceneObj(records ? pick(records) : 0, records ? pick(records) : 0);
            break;
        case 7:
            if (record && random() % 2 && record->obj.get()) {
                QXObj3D* entity = record->obj.get();
                scene->delSceneObj(entity);
                delete entity;
            } else {
                delete record;
            }
            break;
        case 8:
            if (random() % 2) {
                EXPECT_EQ(scene->addLamp(nullptr) != nullptr, !lampWithout);
            } else {
                scene->addLamp(QXObj3D::createObj());
            }
            break;
        case 9:
            if (lamp && lamp->obj.get())
                letGo(lamp->obj);
            else if (lamp)
                lamp->obj = QXObj3D::createObj();
            break;
        case 10:
            if (lamp && lamp->obj.get())
                delete lamp->obj.get();
            else
                scene->switchLamp(lamps ? pick(lamps) : 0, lamps ? pick(lamps) : 0);
            break;
        default:
            if (lamp && random() % 2)
                delete lamp;
            else
                scene->delLamp(lamps ? pick(lamps) : 0);
        }
        QXDisposePool::instance()->deleteCurrent();
        ASSERT_EQ(scene->findSceneObjIndex(nullptr), walkedIndex(*scene, nullptr));
        ASSERT_EQ(scene->getSceneObj(nullptr), scene->getSceneObjAt(walkedIndex(*scene, nullptr)));
    }
}

// A scene edited with thousands of records: the loaded fraction, a record
// found by its entity or reached by index, a record deleted and one moved
// cost the same at n and 4n records, at the front, in the middle and at the
// back (the fraction walked every record, a deletion closed the list up and
// walked it to note the places again).
TEST_F(SceneEditingTest, RecordCallsCostTheSameInALargerScene)
{
    static constexpr int kBatch = 48;
    struct Holder {
        std::unique_ptr<QXScene> scene{QXScene::createObj()};
        costatscale::SequenceOps records;
        explicit Holder(int n)
        {
            scene->initWithEmpty(2, 2, 8, 32, 32);
            QXScene* s = scene.get();
            // The entities are the items: a record is found by its entity.
            records = {"records",
                       [s] { return s->getSceneObjSize(); },
                       [s](int i) -> void* { return s->getSceneObjAt(i)->obj.get(); },
                       [s](void* p) { return s->findSceneObjIndex(static_cast<QXObj3D*>(p)); },
                       [s](int i) {
                           s->addSceneObj(QXObj3D::createObj());
                           if (i >= 0)
                               s->switchSceneObj(s->getSceneObjSize() - 1, i);
                       },
                       [s](void* p) {
                           // Disposed, not deleted: the caller's again.
                           auto* entity = static_cast<QXObj3D*>(p);
                           s->delSceneObj(entity);
                           delete entity;
                       }};
            for (int i = 0; i < n; ++i)
                records.addFresh(-1);
        }
    };
    auto formsOf = [](Holder& h) {
        std::vector<costatscale::Form> out = costatscale::sequenceForms(h.records, kBatch);
        QXScene* s = h.scene.get();
        out.push_back({"getScenePercent", [s] {
                           for (int k = 0; k < kBatch; ++k)
                               ASSERT_LT(s->getScenePercent(), 0.01f);
                       }});
        out.push_back({"switchSceneObj front to back and back", [s] {
                           for (int k = 0; k < kBatch; ++k) {
                               s->switchSceneObj(0, -1);
                               s->switchSceneObj(s->getSceneObjSize() - 1, 0);
                           }
                       }});
        out.push_back({"getSceneObjAt the middle", [s] {
                           for (int k = 0; k < kBatch; ++k)
                               ASSERT_NE(s->getSceneObjAt(s->getSceneObjSize() / 2), nullptr);
                       }});
        return out;
    };
    Holder small(2048);
    Holder large(4 * 2048);
    costatscale::expectFlat(formsOf(small), formsOf(large));
    EXPECT_EQ(small.scene->getSceneObjSize(), 2048);
    EXPECT_EQ(large.scene->getSceneObjSize(), 4 * 2048);
}

// Nil and the lamps in a scene of thousands of records and lamps: nil's
// record (the first without an entity, here the last record), addLamp of a
// marker already listed or of nil while a lamp has none, and a lamp deleted
// on its own or through the scene cost the same at n and 4n. Each walked
// the records or the lamps.
TEST_F(SceneEditingTest, NilAndLampCallsCostTheSameInALargerScene)
{
    static constexpr int kBatch = 48;
    struct Holder {
        std::unique_ptr<QXScene> scene{QXScene::createObj()};
        int n;
        explicit Holder(int count) : n(count)
        {
            scene->initWithEmpty(2, 2, 8, 32, 32);
            for (int i = 0; i < n; ++i) {
                scene->addSceneObj(QXObj3D::createObj());
                scene->addLamp(QXObj3D::createObj());
            }
            scene->addSceneObj(nullptr);
            scene->addLamp(nullptr);
        }
    };
    auto formsOf = [](Holder& h) {
        QXScene* s = h.scene.get();
        const int n = h.n;
        QXObj3D* marker = s->getLampAt(n - 1)->obj.get();
        auto addBack = [s] {
            for (int k = 0; k < kBatch; ++k) {
                s->addLamp(QXObj3D::createObj());
                s->switchLamp(s->getLampSize() - 1, 0);
            }
        };
        return std::vector<costatscale::Form>{
            {"findSceneObjIndex(nil)",
             [s, n] {
                 for (int k = 0; k < kBatch; ++k)
                     ASSERT_EQ(s->findSceneObjIndex(nullptr), n);
             }},
            {"getSceneObj(nil)",
             [s] {
                 for (int k = 0; k < kBatch; ++k)
                     ASSERT_NE(s->getSceneObj(nullptr), nullptr);
             }},
            {"addSceneObj(nil) refused",
             [s] {
                 for (int k = 0; k < kBatch; ++k)
                     ASSERT_EQ(s->addSceneObj(nullptr), nullptr);
             }},
            {"addLamp(nil) refused",
             [s] {
                 for (int k = 0; k < kBatch; ++k)
                     ASSERT_EQ(s->addLamp(nullptr), nullptr);
             }},
            {"addLamp of a listed marker refused",
             [s, marker] {
                 for (int k = 0; k < kBatch; ++k)
                     ASSERT_EQ(s->addLamp(marker), nullptr);
             }},
            {"the first lamp deleted on its own",
             [s] {
                 for (int k = 0; k < kBatch; ++k)
                     delete s->getLampAt(0);
             },
             addBack},
            {"delLamp of the first",
             [s] {
                 for (int k = 0; k < kBatch; ++k)
                     ASSERT_TRUE(s->delLamp(0));
             },
             [s, addBack] {
                 QXDisposePool::instance()->deleteCurrent();
                 addBack();
             }},
        };
    };
    Holder small(1024);
    Holder large(4 * 1024);
    costatscale::expectFlat(formsOf(small), formsOf(large));
    EXPECT_EQ(large.scene->getLampSize(), 4 * 1024 + 1);
    EXPECT_EQ(large.scene->findSceneObjIndex(nullptr), 4 * 1024);
}

}  // namespace
