/*
 * Drives scenes, movement and area scans directly, without a server or script, and checks the
 * packets they send. The fixture makes one map, a scene on it and objects with ids from a shared
 * ObjIDManager; every notice the scene sends lands in a RecordingSink, which the tests read back
 * as message id, subject and receivers. Tests clear the sink after setting up, so only the packets
 * of the step under test are compared. Zones are 800 px wide and high, and an object sees its own
 * zone and the eight around it, which explains most of the coordinates chosen. Two further tests
 * drive the AOI class to check its limits on object ids and held bytes.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingSink.h"
#include "server/link/ObjIDManager.h"
#include "server/world/AOI.h"
#include "server/world/AOIMap.h"
#include "server/world/AOIScene.h"
#include "server/world/AreaScan.h"
#include "server/world/ObjMovement.h"

namespace {

// A scene of its own map, objects made as the pool makes them, and every
// packet the scene sends.
class WorldSceneTest : public ::testing::Test {
protected:
    // The map must have its size and flagsOnly setting before the scene is built on it. The scene
    // works with the fixture's ids and sink, so a test that wants ids to start afresh replaces ids
    // before calling this.
    void makeScene(int32_t width, int32_t height, int16_t tileWidth, int16_t tileHeight, bool flagsOnly = true,
                   bool silent = false)
    {
        ASSERT_TRUE(map.resize(width, height, tileWidth, tileHeight));
        map.flagsOnly = flagsOnly;
        scene = std::make_unique<AOIScene>(map, ids, sink, 0, silent, false);
    }

    // The objects sit behind unique_ptr, so the returned reference stays good while the vector
    // grows. reset() runs first because the id, type and state set after it would otherwise be
    // cleared. An fd of -1 means no client, so such an object turns up in packets as their subject
    // but not among their receivers. The single appearance byte is what seen() counts on.
    Obj& make(int type, int fd = -1, bool ready = true, bool appears = true)
    {
        objects.push_back(std::make_unique<Obj>());
        Obj& obj = *objects.back();
        obj.reset();
        obj.id = ids.take(&obj);
        obj.poolIndex = static_cast<int>(objects.size()) - 1;
        obj.type = type;
        obj.fd = fd;
        obj.status = ready ? Obj::READY : Obj::CREATED;
        if (appears) {
            const uint8_t look = 0xAB;
            obj.setAppearance(&look, 1);
        }
        return obj;
    }

    // A refused entry is reported but the object is still returned, because ASSERT macros work
    // only in functions returning void.
    Obj& enter(int type, int fd, int32_t x, int32_t y)
    {
        Obj& obj = make(type, fd);
        EXPECT_TRUE(scene->enter(obj, x, y));
        return obj;
    }

    // Message id, the object the packet is about and its receivers.
    struct Seen {
        int msgId;
        int32_t about;
        std::vector<int> targets;
        bool operator==(const Seen& o) const { return msgId == o.msgId && about == o.about && targets == o.targets; }
        // googletest finds this by argument-dependent lookup and uses it to print a failed
        // comparison readably instead of as raw bytes.
        friend void PrintTo(const Seen& s, std::ostream* os)
        {
            *os << "{" << s.msgId << " about " << s.about << " to";
            for (int t : s.targets)
                *os << " " << t;
            *os << "}";
        }
    };
    // Reads the subject's id from offset 0 for messages 102, 104 and 106, and from offset 1 for
    // the others. It holds only for objects with exactly the one-byte appearance that make()
    // gives; with a longer one the id would be read from the wrong place.
    std::vector<Seen> seen() const
    {
        std::vector<Seen> result;
        for (const RecordingSink::Packet& p : sink.packets) {
            // Coming-into-view packets carry the one appearance byte first.
            const size_t at = p.msgId == 104 || p.msgId == 102 || p.msgId == 106 ? 0 : 1;
            result.push_back({p.msgId, p.i32(at), p.targets});
        }
        return result;
    }

    ObjIDManager ids;
    RecordingSink sink;
    AOIMap map;
    std::unique_ptr<AOIScene> scene;
    std::vector<std::unique_ptr<Obj>> objects;
};

}  // namespace

TEST_F(WorldSceneTest, CrossingAZoneSendsLeavesBeforeEntersAndMovingInsideOneSendsNothing)
{
    // The scene has 4 x 3 zones and all objects stand in row 1. The two west humans are in column
    // 0, the mover at 1599 in column 1, the monster in column 2 and east in column 3. Stepping to
    // 1600 puts the mover in column 2, so its view shifts from columns 0 to 2 to columns 1 to 3.
    // The monster stays in view throughout and causes no packet.
    makeScene(3200, 2400, 32, 32);
    Obj& west = enter(Obj::HUMAN, 1, 100, 1000);
    Obj& westNewer = enter(Obj::HUMAN, 3, 300, 1100);
    Obj& east = enter(Obj::HUMAN, 2, 3000, 1000);
    Obj& mover = enter(Obj::HUMAN, 0, 1599, 1000);
    Obj& middle = enter(Obj::MONSTER, -1, 2000, 1000);
    sink.packets.clear();

    ASSERT_TRUE(scene->moveTo(mover, 1600, 1000));
    // Column 0 goes out of view (newest first in the zone), then column 3
    // comes in.
    const std::vector<Seen> expected = {
        {104, mover.id, {3, 1}}, {104, westNewer.id, {0}}, {104, west.id, {0}},
        {103, mover.id, {2}},    {103, east.id, {0}},
    };
    EXPECT_EQ(seen(), expected);

    sink.packets.clear();
    // Still column 2 and row 1 (y 800 to 1599), so nobody's view changes.
    ASSERT_TRUE(scene->moveTo(mover, 1700, 1300));
    EXPECT_TRUE(sink.packets.empty());

    // Column 0 to 1 only gains column 2.
    ASSERT_TRUE(scene->moveTo(mover, 799, 1000));
    // The move back to 799 was only preparation, and its packets would spoil the comparison below.
    sink.packets.clear();
    ASSERT_TRUE(scene->moveTo(mover, 800, 1000));
    // The monster has no client, so only the mover is told. Message 107 brings a monster into
    // view, 103 a human.
    EXPECT_EQ(seen(), (std::vector<Seen>{{107, middle.id, {0}}}));
    // Off the grid: refused, nothing changes.
    EXPECT_FALSE(scene->moveTo(mover, 4000, 1000));
    EXPECT_EQ(mover.positionX, 800);
}

TEST_F(WorldSceneTest, EnteringShowsTheNineZonesAndASilentSceneHidesHumansFromHumans)
{
    // Each round starts with no objects, packets or used ids, so the silent run does not depend on
    // the one before.
    for (bool silent : {false, true}) {
        objects.clear();
        sink.packets.clear();
        ids = ObjIDManager();
        makeScene(4000, 4000, 40, 40, true, silent);
        Obj& human = enter(Obj::HUMAN, 1, 900, 900);
        Obj& monster = enter(Obj::MONSTER, -1, 1700, 1700);
        enter(Obj::MONSTER, -1, 3900, 3900);  // beyond the block
        sink.packets.clear();
        // Player and human share zone (1, 1) and the monster at 1700 is in (2, 2), inside the nine
        // zones. The monster at 3900 is in (4, 4), outside them.
        Obj& player = enter(Obj::HUMAN, 0, 1000, 1000);
        std::vector<Seen> toPlayer;
        // Keeps packets whose sole receiver is the player on fd 0, which drops the notice that
        // tells the other human about the player.
        for (const Seen& s : seen())
            if (s.targets == std::vector<int>{0})
                toPlayer.push_back(s);
        std::vector<Seen> expected;
        if (!silent)
            expected.push_back({103, human.id, {0}});
        expected.push_back({107, monster.id, {0}});
        EXPECT_EQ(toPlayer, expected) << "silent " << silent;
        // The monster is seen by both ready humans.
        EXPECT_EQ(monster.observerCount, 2);
        EXPECT_TRUE(scene->leave(player));
        EXPECT_EQ(monster.observerCount, 1);
        // The player is already out, so a second leave is refused instead of lowering the count
        // again.
        EXPECT_FALSE(scene->leave(player));
    }
}

TEST_F(WorldSceneTest, AComingIntoViewPacketCarriesTheAppearanceThenTheState)
{
    makeScene(1600, 1600, 40, 40);
    enter(Obj::HUMAN, 0, 10, 10);
    Obj& monster = make(Obj::MONSTER);
    // attr[8] goes out as 16 bits, so 0x12345 arrives as 0x2345.
    monster.attr[8] = 0x12345;
    monster.attr[0] = 7;
    monster.speed = 120;
    sink.packets.clear();
    ASSERT_TRUE(scene->enter(monster, 20, 30));
    ASSERT_EQ(sink.packets.size(), 1u);
    const RecordingSink::Packet& p = sink.packets[0];
    EXPECT_EQ(p.msgId, 107);
    // 41 bytes: the appearance at 0, five 32-bit values from 1, a 16-bit one at 21, four 32-bit
    // ones from 23 and the speed at 39. attr[0] is the third of the four, at 31.
    ASSERT_EQ(p.payload.size(), 1u + 4 * 5 + 2 + 4 * 4 + 2);
    EXPECT_EQ(p.payload[0], 0xAB);
    EXPECT_EQ(p.i32(1), monster.id);
    EXPECT_EQ(p.i32(5), 20);
    EXPECT_EQ(p.i32(9), 30);
    EXPECT_EQ(p.i32(13), -1);
    EXPECT_EQ(p.i16(21), 0x2345);
    EXPECT_EQ(p.i32(31), 7);
    EXPECT_EQ(p.i16(39), 120);
}

TEST_F(WorldSceneTest, AFullRingLosesNoticesButTheSceneStillChanges)
{
    makeScene(3200, 1600, 40, 40);
    Obj& watcher = enter(Obj::HUMAN, 1, 100, 100);
    Obj& monster = make(Obj::MONSTER);
    // From here the sink takes no packets. observerCount stays 0 although the watcher is in the
    // same zone, because the notice that would have shown it the monster was not sent. Position
    // and membership must change all the same.
    sink.full = true;
    ASSERT_TRUE(scene->enter(monster, 200, 200));
    EXPECT_TRUE(sink.packets.empty());
    EXPECT_EQ(monster.observerCount, 0);
    ASSERT_TRUE(scene->moveTo(monster, 3000, 200));
    EXPECT_EQ(monster.positionX, 3000);
    EXPECT_EQ(scene->objects().size(), 2u);
    EXPECT_EQ(watcher.scene, scene.get());
}

TEST_F(WorldSceneTest, CellsBlockAndOnlyAFreeCellCanBeStoodOn)
{
    // 10 x 10 cells. The blocked cell covers x 144 to 191, a stands in column 0 and b in column 2;
    // attr[7] set to 1 makes them occupy their cells.
    makeScene(480, 320, 48, 32);
    map.cellOf(3, 0)->flags = MapCell::BLOCKED;
    Obj& a = make(Obj::MONSTER);
    a.attr[7] = 1;
    ASSERT_TRUE(scene->enter(a, 10, 10));
    Obj& b = make(Obj::MONSTER);
    b.attr[7] = 1;
    ASSERT_TRUE(scene->enter(b, 100, 10));
    // FREE_CELL looks at the map's flags and at who occupies the cell, MAP_ONLY at the map alone.
    // Neither accepts a pixel off the grid, and 480 is the first one past the right edge. TAKE_ANY
    // below is more than a question: it moves the occupancy.
    EXPECT_FALSE(scene->canStandAt(10, 10, b, AOIScene::FREE_CELL));
    EXPECT_TRUE(scene->canStandAt(10, 10, b, AOIScene::MAP_ONLY));
    EXPECT_FALSE(scene->canStandAt(150, 10, b, AOIScene::MAP_ONLY));
    EXPECT_FALSE(scene->canStandAt(-1, 10, b, AOIScene::MAP_ONLY));
    EXPECT_FALSE(scene->canStandAt(480, 10, b, AOIScene::MAP_ONLY));
    // Taking regardless moves b's block there; a leaving does not free it.
    EXPECT_TRUE(scene->canStandAt(10, 10, b, AOIScene::TAKE_ANY));
    EXPECT_TRUE(scene->leave(a));
    // The cell now counts as b's, so a's departure leaves it taken, even for a itself.
    EXPECT_FALSE(scene->canStandAt(10, 10, a, AOIScene::FREE_CELL));
    // An item never blocks.
    Obj& item = make(Obj::ITEM);
    item.attr[7] = 1;
    ASSERT_TRUE(scene->enter(item, 200, 200));
    EXPECT_EQ(item.cellIndex, -1);
}

TEST(WorldMapCells, PixelsFallInTheCellsOfTheGridOnly)
{
    AOIMap map;
    ASSERT_TRUE(map.resize(100, 64, 48, 32));
    EXPECT_EQ(map.cols, 3);
    // Column 2 covers x 96 to 143 and 144 would be column 3 of 3. Negative pixels need a check of
    // their own, since -1 / 48 truncates to 0 in C++ and would pass for the first column.
    EXPECT_EQ(map.cellIndexAt(96, 0), 2);
    EXPECT_EQ(map.cellIndexAt(144, 0), -1);
    EXPECT_EQ(map.cellIndexAt(-1, 0), -1);
    EXPECT_EQ(map.cellIndexAt(0, 64), -1);
}

TEST(WorldSceneIds, ASceneWhoseZonesWouldTakeMoreIdsThanAreLeftIsRefused)
{
    ObjIDManager ids;
    RecordingSink sink;
    FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    AOI aoi(ids, sink, err);
    const int map = aoi.newMap("ids", 100, 100);  // 4800 x 3200 px: 6 x 4 zones
    ASSERT_EQ(map, 0);
    Obj other;
    // Leaves exactly ten ids. The same object serves for all of them, as only the number taken
    // matters.
    for (int i = 0; i < ObjIDManager::kCapacity - 10; ++i)
        ASSERT_GE(ids.take(&other), 0);

    EXPECT_EQ(aoi.addScene(map, false, false), -1);
    EXPECT_EQ(aoi.sceneCount(), 0);
    // The number 0 shows that the refused scene used up no scene number either.
    EXPECT_EQ(aoi.addScene(map, false, true), 0) << "one zone finds its id";
    // A refused scene keeps no ids: the one-zone scene took one of ten.
    for (int i = 0; i < 9; ++i)
        EXPECT_GE(ids.take(&other), 0);
    EXPECT_EQ(ids.take(&other), -1);

    // The stream was being written, and C requires a repositioning call such as this before it can
    // be read.
    std::rewind(err);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
    EXPECT_STREQ(line, "Scene on map ids refused: its 24 zones need ids, 10 are left\n");
    std::fclose(err);
}

// Maps and scenes are never removed before the run ends, so what they hold
// together is bounded: past it each call answers -1 with one line and
// leaves what is held as it was, while smaller requests still fit.
TEST(WorldSceneTotals, MapsAndScenesTogetherStayWithinTheSessionBytes)
{
    // The budget: one 100 x 100 map and two and a half of its scenes.
    int64_t mapBytes = 0;
    int64_t sceneBytes = 0;
    {
        // A throwaway AOI measures what one map and one full scene cost, so the budget follows the
        // real sizes and needs no change when the structures do.
        ObjIDManager ids;
        RecordingSink sink;
        AOI measure(ids, sink, stderr);
        ASSERT_EQ(measure.newMap("field", 100, 100), 0);
        mapBytes = measure.heldBytes();
        ASSERT_EQ(measure.addScene(0, false, false), 0);
        sceneBytes = measure.heldBytes() - mapBytes;
    }
    // At least a byte for each map cell and eight for each scene cell; a lower figure would mean
    // that the grids are not being counted.
    ASSERT_GT(mapBytes, 100 * 100);
    ASSERT_GT(sceneBytes, 100 * 100 * 8);

    ObjIDManager ids;
    RecordingSink sink;
    FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    // Multiplied before it is divided: 5 / 2 on its own would be 2 and lose the half scene.
    const int64_t budget = mapBytes + sceneBytes * 5 / 2;
    AOI aoi(ids, sink, err, budget);
    ASSERT_EQ(aoi.newMap("field", 100, 100), 0);
    ASSERT_EQ(aoi.addScene(0, false, false), 0);
    ASSERT_EQ(aoi.addScene(0, false, true), 1);
    const int64_t held = aoi.heldBytes();

    // The lambdas capture nothing, so they convert to plain function pointers. A request beyond
    // the budget writes a line, while an unknown map number answers -1 silently. Growing the map
    // to 120 x 120 means 14400 cells instead of 10000 in the map and in both scenes' grids.
    struct Case {
        const char* name;
        int (*call)(AOI&);
        int result;
        bool refusedLine;
    } cases[] = {
        {"a third scene", [](AOI& a) { return a.addScene(0, false, false); }, -1, true},
        {"a new map as large as the first", [](AOI& a) { return a.newMap("other", 100, 100); }, -1, true},
        {"the map made again larger (its two scenes' grids grow)", [](AOI& a) { return a.newMap("field", 120, 120); },
         -1, true},
        {"an unknown map", [](AOI& a) { return a.addScene(7, false, false); }, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream's position before and after the call tells whether a line was written.
        const long before = std::ftell(err);
        EXPECT_EQ(c.call(aoi), c.result);
        EXPECT_EQ(aoi.heldBytes(), held);
        EXPECT_EQ(aoi.sceneCount(), 2);
        EXPECT_EQ(std::ftell(err) > before, c.refusedLine);
    }
    std::rewind(err);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
    // rfind with position 0 can match only at the start, so this is a prefix test; the byte
    // figures that follow may vary.
    EXPECT_EQ(std::string(line).rfind("Scene on map field refused: the server's maps and scenes would hold ", 0), 0u)
        << line;

    // Made again smaller, the map and its scenes give bytes back, and a
    // small map with a scene of its own then fits.
    ASSERT_EQ(aoi.newMap("field", 50, 50), 0);
    EXPECT_LT(aoi.heldBytes(), held);
    // Number 1, and scene 2 below: the refused map and scene used up no numbers.
    ASSERT_EQ(aoi.newMap("small", 10, 10), 1);
    EXPECT_EQ(aoi.addScene(1, false, false), 2);
    EXPECT_LE(aoi.heldBytes(), budget);
    std::fclose(err);
}

// ---- movement

TEST_F(WorldSceneTest, SpeedOverAFlagsOnlyMapAndOverOblongTiles)
{
    // On the map with full cells, vertical movement is scaled by the tile shape: 50 px down at 100
    // px/s takes 500 x 48 / 32 = 750 ms. Sideways, or on a flags-only map, 50 px takes 500 ms.
    // Headings are in degrees, 90 towards larger x and 180 towards larger y.
    struct Case {
        bool flagsOnly;
        int32_t dx, dy;
        int millis;
        int heading;
    };
    for (const Case& c : {Case{true, 50, 0, 500, 90}, Case{false, 0, 50, 750, 180}, Case{false, 50, 0, 500, 90}}) {
        objects.clear();
        makeScene(2000, 2000, 48, 32, c.flagsOnly);
        Obj& obj = make(6);
        obj.speed = 100;
        ASSERT_TRUE(scene->enter(obj, 100, 100));
        ASSERT_TRUE(ObjMovement::startMove(obj, 100 + c.dx, 100 + c.dy, false));
        // Steps are given in microseconds. One millisecond before the due time the object must
        // still be moving; the 2 ms step then overshoots and must land exactly on the target, with
        // targetX back at -1.
        for (int ms = 0; ms < c.millis - 1; ++ms)
            ObjMovement::moveStep(obj, 1000);
        EXPECT_TRUE(ObjMovement::isMoving(obj)) << c.millis;
        ObjMovement::moveStep(obj, 2000);
        EXPECT_FALSE(ObjMovement::isMoving(obj)) << c.millis;
        EXPECT_EQ(obj.positionX, 100 + c.dx);
        EXPECT_EQ(obj.positionY, 100 + c.dy);
        EXPECT_EQ(obj.targetX, -1);
        EXPECT_EQ(obj.attr[8], c.heading);
    }
}

TEST_F(WorldSceneTest, AMoveToWhereTheObjectStandsEndsAndABadSpeedNeverLoops)
{
    makeScene(2000, 2000, 48, 32, false);
    Obj& player = make(Obj::HUMAN, 0);
    // Left over from an earlier life: entering must not start from here.
    player.preciseX = 7;
    player.preciseY = 9;
    player.speed = 100;
    ASSERT_TRUE(scene->enter(player, 500, 600));
    // What a client's move request sets: a target and nothing else.
    player.targetX = 500;
    player.targetY = 600;
    // The distance is 0, so there is no direction to work out; the step has to end the move before
    // it divides by that length.
    ObjMovement::moveStep(player, 18000);
    EXPECT_FALSE(ObjMovement::isMoving(player));
    EXPECT_EQ(player.positionX, 500);
    EXPECT_EQ(player.positionY, 600);

    // At speed 0 the target is never reached and at a negative one the object would walk away from
    // it, so the step drops the move and leaves the position alone. startMove refuses such speeds
    // from the outset.
    for (int16_t speed : {int16_t(0), int16_t(-40)}) {
        player.speed = speed;
        player.targetX = 700;
        player.targetY = 600;
        ObjMovement::moveStep(player, 18000);
        EXPECT_FALSE(ObjMovement::isMoving(player)) << speed;
        EXPECT_EQ(player.positionX, 500) << speed;
        EXPECT_FALSE(ObjMovement::startMove(player, 700, 600, false));
    }
    player.speed = 100;
    EXPECT_FALSE(ObjMovement::startMove(player, 500, 600, false));
}

TEST_F(WorldSceneTest, SlowMovesKeepTheirFractionsBetweenSteps)
{
    makeScene(2000, 2000, 40, 40);
    Obj& obj = make(6);
    obj.speed = 40;  // 0.72 px per 18 ms step
    ASSERT_TRUE(scene->enter(obj, 100, 100));
    ASSERT_TRUE(ObjMovement::startMove(obj, 140, 100, false));
    // 56 x 0.72 = 40.32 px, just past the 40 needed. Cutting each step to whole pixels would leave
    // the object at 100 for good. The check allows one pixel for rounding.
    for (int i = 0; i < 56; ++i)
        ObjMovement::moveStep(obj, 18000);
    EXPECT_GE(obj.positionX, 139);
}

TEST_F(WorldSceneTest, StartAndStopAreAnnouncedAndAClientStopMustBeNear)
{
    makeScene(2000, 2000, 40, 40);
    Obj& watcher = enter(Obj::HUMAN, 1, 50, 50);
    Obj& player = make(Obj::HUMAN, 0);
    player.speed = 100;
    ASSERT_TRUE(scene->enter(player, 300, 300));
    sink.packets.clear();
    ASSERT_TRUE(ObjMovement::startMove(player, 600, 300, false));
    ASSERT_EQ(sink.packets.size(), 1u);
    EXPECT_EQ(sink.packets[0].msgId, 102);
    EXPECT_EQ(sink.packets[0].targets, std::vector<int>{1});
    EXPECT_EQ(sink.packets[0].i32(14), 600);
    // The last argument decides whether the mover hears of its own start: false told only the
    // watcher, true adds fd 0.
    ASSERT_TRUE(ObjMovement::startMove(player, 600, 300, true));
    EXPECT_EQ(sink.packets[1].targets, (std::vector<int>{0, 1}));

    sink.packets.clear();
    // A stop that comes from a client may lie at most 50 px away on each axis. 51 is ignored
    // without a packet and the move goes on; 50 is accepted, and the player is put at the point it
    // named.
    ObjMovement::stopMove(player, 300 + 51, 300 + 50, true);
    EXPECT_TRUE(ObjMovement::isMoving(player));
    EXPECT_TRUE(sink.packets.empty());
    ObjMovement::stopMove(player, 300 + 50, 300 + 50, true);
    EXPECT_FALSE(ObjMovement::isMoving(player));
    EXPECT_EQ(player.positionX, 350);
    ASSERT_EQ(sink.packets.size(), 1u);
    EXPECT_EQ(sink.packets[0].msgId, 106);
    // A player is told its own stop.
    EXPECT_EQ(sink.packets[0].targets, (std::vector<int>{0, 1}));
    EXPECT_EQ(watcher.positionX, 50);
}

TEST_F(WorldSceneTest, AMonsterDoesNotStartOrStepOntoABlockedCell)
{
    makeScene(2000, 2000, 40, 40);
    map.cellOf(3, 2)->flags = MapCell::BLOCKED;  // x 120..159, y 80..119
    Obj& monster = make(Obj::MONSTER);
    monster.speed = 1000;
    ASSERT_TRUE(scene->enter(monster, 100, 100));
    // 25 ms at 1000 px/s ends 25 px on, inside the blocked cell.
    EXPECT_FALSE(ObjMovement::startMove(monster, 200, 100, false));
    monster.speed = 100;
    ASSERT_TRUE(ObjMovement::startMove(monster, 200, 100, false));
    // At 1.8 px a step, 20 steps would reach x 136. Step 12 would be the first past 120 (121.6),
    // so the monster has to stop before it.
    for (int i = 0; i < 20; ++i)
        ObjMovement::moveStep(monster, 18000);
    EXPECT_FALSE(ObjMovement::isMoving(monster));
    EXPECT_LT(monster.positionX, 120);
}

// ---- scans

TEST_F(WorldSceneTest, FanFindsWithinHalfItsAngleOnBothSidesAndAlongItsAxis)
{
    makeScene(1600, 1600, 40, 40);
    const double pi = std::acos(-1.0);
    std::vector<int32_t> inside;
    std::vector<int32_t> outside;
    // A 90-degree fan reaches 45 degrees to either side of its axis, so 44 is in and 46 is out.
    // All four stand about 200 px away, well within the 300 px reach, which leaves the angle alone
    // to decide.
    for (double degrees : {44.0, -44.0, 46.0, -46.0}) {
        const double a = degrees * pi / 180.0;
        Obj& obj = enter(Obj::MONSTER, -1, 400 + static_cast<int32_t>(std::lround(200 * std::cos(a))),
                         400 + static_cast<int32_t>(std::lround(200 * std::sin(a))));
        (std::fabs(degrees) < 45 ? inside : outside).push_back(obj.id);
    }
    std::vector<int32_t> found;
    AreaScan::fan(*scene, 400, 400, 500, 400, 300, 90, AreaScan::kMovers, 200, found);
    // The scan's order follows the zones and their lists; sorting by id gives the order in which
    // the objects were made.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, inside);

    // Along a slanted axis every object lies at angle 0: none may be lost to
    // an arc cosine of a value just above 1.
    objects.clear();
    ids = ObjIDManager();
    makeScene(1600, 1600, 40, 40);
    std::vector<int32_t> onAxis;
    for (int k = 1; k <= 40; ++k)
        onAxis.push_back(enter(Obj::MONSTER, -1, 400 + k, 400 + k).id);
    AreaScan::fan(*scene, 400, 400, 401, 401, 1000, 2, AreaScan::kMovers, 200, found);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, onAxis);
    // Centre and aim are the same point, so there is no axis and nothing is found even at 360
    // degrees. The 40 ids of the scan before must be gone from found as well.
    AreaScan::fan(*scene, 400, 400, 400, 400, 1000, 360, AreaScan::kMovers, 200, found);
    EXPECT_TRUE(found.empty());
}

TEST_F(WorldSceneTest, CircleAndRectangleScansKeepToTheirShapeTypesAndLimit)
{
    makeScene(3200, 3200, 40, 40);
    Obj& rim = enter(Obj::MONSTER, -1, 1100, 1000);
    Obj& human = enter(Obj::HUMAN, -1, 1000, 1050);
    // One pixel beyond the radius; rim, at exactly 100, still counts.
    enter(Obj::MONSTER, -1, 1101, 1000);
    Obj& item = enter(Obj::ITEM, -1, 1000, 1000);
    std::vector<int32_t> found;
    AreaScan::circle(*scene, 1000, 1000, 100, AreaScan::kMonsters, 100, found);
    EXPECT_EQ(found, std::vector<int32_t>{rim.id});
    AreaScan::circle(*scene, 1000, 1000, 100, AreaScan::kMovers, 200, found);
    // All of them stand in one zone, which is scanned newest first, so the human comes before rim.
    // The item matches only kItems.
    EXPECT_EQ(found, (std::vector<int32_t>{human.id, rim.id}));
    AreaScan::circle(*scene, 1000, 1000, 100, AreaScan::kItems, 200, found);
    EXPECT_EQ(found, std::vector<int32_t>{item.id});
    for (int limit : {0, -5}) {
        AreaScan::circle(*scene, 1000, 1000, 100, AreaScan::kMovers, limit, found);
        EXPECT_TRUE(found.empty());
    }
    AreaScan::circle(*scene, 1000, 1000, 100, AreaScan::kMovers, 1, found);
    EXPECT_EQ(found.size(), 1u);

    // 100 long towards larger x, 20 wide: rim at 100 on the axis is on the
    // border, the human 50 off the axis is not.
    AreaScan::rectangle(*scene, 1000, 1000, 2000, 1000, 100, 20, AreaScan::kMovers, 200, found);
    EXPECT_EQ(found, std::vector<int32_t>{rim.id});
    // Without a second point there is no direction to lay the rectangle along, so the result is
    // empty.
    AreaScan::rectangle(*scene, 1000, 1000, 1000, 1000, 100, 20, AreaScan::kMovers, 200, found);
    EXPECT_TRUE(found.empty());
}
