/*
 * Runs Lua scripts in a real server and checks what the world functions answer. Each test hands
 * its script to startServer, the script reports through note(), and waitForEvents compares the
 * collected lines, so one wrong answer shows up as a differing line. Where a client is needed,
 * push() sends its request frames, pop() takes the frames addressed to it, and the script's
 * MsgDispatch and TimerDispatch carry the story on between them. Refusals are checked twice, by
 * the value the script gets and by the line in the error log. Several tests rely on object, map
 * and scene numbers being handed out from 0 in order.
 */
#include "WorldScriptTest.h"

#include <cstdio>

using namespace world_script;

// The client's request 600 makes the script create the player and put it next to the monster. The
// timer then acts as a small state machine: once the player has arrived at 1100 it sends the
// monster walking, and once the monster stands it moves it far away. Events prove the server's
// side of this, popped frames the client's.
TEST_F(ServerWorldScriptTest, AClientEntersMovesAndSeesTheObjectTheServerMoves)
{
    startServer(R"lua(
_ProtoTemplateToTree(2, {{"look", "INT", 1}})
_ProtoTemplateToTree(3, {{"look", "INT", 1}})
local map = _NewMap("field", 84, 32)      -- 4032 x 1024 pixels
local scene = _AddScene(map, 0, 0)
local monster = _CreateObj(2, -1)
_SendMsg(3, monster, {look = 77})
_SetMoveSpeed(monster, 400)
_ObjEnterScene(monster, scene, 1200, 500)
local player, stage
function MsgDispatch(id, msgId)
  if msgId == 600 then
    player = _CreateObj(0, 0)
    _SetObjLogined(player)
    _SetObjReady(player)
    _UpdateCharCacheAttr(player, 0, 1)
    _SetMoveSpeed(player, 400)
    _SendMsg(2, player, {look = 5})
    note("enter", _ObjEnterScene(player, scene, 1000, 500))
    stage = "walking"
  end
end
function TimerDispatch(now)
  if stage == "walking" and not _IsMoving(player) then
    local x, y = _GetPosition(player)
    if x == 1100 then
      note("arrived", x, y)
      _StartMove(monster, 1300, 500, 0)
      stage = "watching"
    end
  elseif stage == "watching" and not _IsMoving(monster) then
    note("monster", _GetPosition(monster))
    _ChangePosition(monster, 3500, 500)
    stage = "done"
  end
end
)lua");
    ASSERT_EQ(push(frame(600)), 4);
    // Has to come before the moves below: the player exists only once request 600 has been
    // handled.
    ASSERT_TRUE(waitForEvents("enter 0\n")) << events() << err.text() << out.text();
    const Bytes appear = pop();
    ASSERT_EQ(messageIdOf(appear), 107);
    // The monster's appearance, set by _SendMsg(3, ...) as one INT, comes first; its id follows at
    // 4 and its x at 8.
    EXPECT_EQ(intAt(appear, 0), 77);
    const int32_t monsterId = intAt(appear, 4);
    EXPECT_EQ(intAt(appear, 8), 1200);

    // A move to where the player stands used to divide 0 by 0 and spin the
    // server's loop for ever; the next request must still be served.
    ASSERT_EQ(push(frame(101, {1000, 500})), 12);
    // 100 px at the player's speed of 400 take a quarter of a second, after which the timer starts
    // the monster.
    ASSERT_EQ(push(frame(101, {1100, 500})), 12);
    ASSERT_TRUE(waitForEvents("enter 0\narrived 1100 500\nmonster 1300 500\n")) << events() << err.text() << out.text();

    // The monster's start is the next frame the player gets. The id is at 0, the current x at 6
    // and the target x at 14.
    const Bytes start = pop();
    ASSERT_EQ(messageIdOf(start), 102);
    EXPECT_EQ(intAt(start, 0), monsterId);
    EXPECT_EQ(intAt(start, 6), 1200);
    EXPECT_EQ(intAt(start, 14), 1300);
    // x 3500 is zone column 4 while the player at 1100 is in column 1 and sees columns 0 to 2. No
    // frame comes between start and leave, so arriving at the target sends no notice of its own.
    const Bytes gone = pop();
    ASSERT_EQ(messageIdOf(gone), 104);
    EXPECT_EQ(intAt(gone, 0), monsterId);
    // Of these bytes 4 are the id; a leave notice carries nothing more about the object.
    EXPECT_EQ(gone.size(), 4u + 6u);
}

// _ObjEnterScene answers with a code: 0 for success, 4 when the object is already in the scene, 2
// for an unknown object, 3 for an unknown scene and 5 for a position off the map. _NewMap answers
// -1 for "plain" because an object still stands in a scene of that map, and -1 again for sizes
// that are zero, negative or huge and for a name of 128 characters.
TEST_F(ServerWorldScriptTest, ScenesMapsAndAreaTestsAnswerTheScript)
{
    // Object a stands at (10, 10), in tile (0, 0), so every flag value set there decides the area
    // answers for it. The loop shows that the safe and jump tests agree for all 256 values; flag 4
    // turns both on and the buff area off. Tile column 20 and pixel 960 are the first ones outside
    // a map of 20 x 48 px.
    startServer(R"lua(
local map = _NewMap("plain", 20, 20)        -- 960 x 640
local scene = _AddScene(map, 0, 0)
local a = _CreateObj(2, -1)
note("codes", _ObjEnterScene(a, scene, 10, 10), _ObjEnterScene(a, scene, 10, 10), _ObjEnterScene(999999, scene, 1, 1),
     _ObjEnterScene(_CreateObj(2, -1), 7, 1, 1), _ObjEnterScene(_CreateObj(2, -1), scene, 5000, 5))
note("busy map", _NewMap("plain", 30, 30))
note("bad maps", _NewMap("zero", 0, 5), _NewMap("negative", -3, 5), _NewMap("huge", 2000000000, 2000000000),
     _NewMap(string.rep("n", 128), 2, 2))

local same = true
for flags = 0, 255 do
  _SetMapTile(map, 0, 0, flags)
  if _IsInSafeArea(a) ~= _IsInJumpArea(a) then same = false end
end
_SetMapTile(map, 0, 0, 4)
note("areas", same, _IsInJumpArea(a), _IsInBuffArea(a), _SetMapTile(map, 20, 0, 1), _IsPosCanRun(scene, 959, 639),
     _IsPosCanRun(scene, 960, 0))
note("tile", _GetMapTile(map))
note("size", _GetHeightAndWidth(scene))

for i = 1, 120 do _ObjEnterScene(_CreateObj(0, -1), scene, 100, 100) end
note("humans", #_ScanHuman(a, 100, 100, 10, 500), _ScanHuman(a, 100, 100, 10, 0) == nil,
     _ScanHuman(a, 100, 100, 10, -1) == nil)

note("save", _SaveMap(map, "plain.map"))
local loaded = _LoadMap("plain.map", 0)
os.remove("plain.map")
note("load", loaded == _LoadMap("plain.map", 0), _LoadMap("missing.map", 0), _LoadMap(string.rep("p", 128), 0))
note("left", _ObjLeaveScene(a), _ObjLeaveScene(a), _ObjLeaveScene("x"))
_convertMap("nothing-here", "converted.map")
note("converted", io.open("converted.map") == nil)
)lua");
    // _GetHeightAndWidth gives the height first. 120 humans stand in reach and 500 are asked for,
    // but a scan returns at most 100. The second _LoadMap of plain.map succeeds although the file
    // has been removed, because a name already loaded gives back the same map.
    ASSERT_TRUE(
        waitForEvents("codes 0 4 2 3 5\n"
                      "busy map -1\n"
                      "bad maps -1 -1 -1 -1\n"
                      "areas true true false false true false\n"
                      "tile 48 32\n"
                      "size 640 960\n"
                      "humans 100 true true\n"
                      "save true\n"
                      "load true -1 -1\n"
                      "left true false false\n"
                      "converted true\n"))
        << events() << err.text() << out.text();
    EXPECT_NE(err.text().find("Open missing.map fail: "), std::string::npos) << err.text();
}

// The list holds the failing object first and ids[1] to ids[5] after it, and is walked from the
// end. ids[5] removes itself and ids[4], then 3, 2 and 1 follow, which makes 4 calls. The failing
// object raises its error before the count goes up. A visit to a removed object would add a
// "stale" line and break the comparison.
TEST_F(ServerWorldScriptTest, AIWalksOnlyObjectsStillInTheSceneWhenDoAIRemovesSeveral)
{
    startServer(R"lua(
local scene = _AddScene(_NewMap("ai", 20, 20), 0, 0)
local broken = _CreateObj(4, -1)
_ObjEnterScene(broken, scene, 100, 100)
local ids, inScene, calls = {}, {}, 0
for i = 1, 5 do
  ids[i] = _CreateObj(2, -1)
  _ObjEnterScene(ids[i], scene, 10 * i, 10)
  inScene[ids[i]] = true
end
-- The walk starts at the last object, which takes itself and the one
-- before it out of the scene: the places past the list's end must not be
-- visited.
function DoAI(id)
  if id == broken then error("thinking hurts") end
  if not inScene[id] then note("stale", id) end
  calls = calls + 1
  if id == ids[5] and inScene[id] then
    for i = 5, 4, -1 do _ObjLeaveScene(ids[i]); inScene[ids[i]] = false end
  end
  if calls == 4 then note("calls", calls) end
end
)lua");
    ASSERT_TRUE(waitForEvents("calls 4\n")) << events() << err.text() << out.text();
    // The failing object is the first of the list, so the last visited.
    EXPECT_TRUE(waitFor([&] { return err.text().find("thinking hurts") != std::string::npos; }, 30000ms));
    // A script error in DoAI is logged and does not end the server.
    EXPECT_NE(err.text().find("DoAI Err:"), std::string::npos) << err.text();
}

// Messages that must not arrive carry v = 1: the monster in zone column 5 has no human near it,
// the other stands in no scene, and scene 5 does not exist. The player was never set ready, and
// the broadcasts reach it all the same.
TEST_F(ServerWorldScriptTest, BroadcastsReachTheHumansAroundAnObjectOrInAScene)
{
    startServer(R"lua(
_SetServerInfo(1, 2, "local", 3, 0)
_ProtoTemplateToTree(700, {{"v", "INT", 1}})
local scene = _AddScene(_NewMap("wide", 100, 20), 0, 0)   -- 4800 px: 6 zone columns
local player = _CreateObj(0, 0)
_ObjEnterScene(player, scene, 100, 100)
local far = _CreateObj(2, -1)
_ObjEnterScene(far, scene, 4000, 100)
local nowhere = _CreateObj(2, -1)
_ZoneBroadcast(700, far, {v = 1})
_ZoneBroadcast(700, nowhere, {v = 1})
_ZoneBroadcast(700, player, {v = 2})
_SceneBroadcast(700, scene, {v = 3})
_SceneBroadcast(700, 5, {v = 1})
_SendMsgByFD(700, 0, {v = 4})
)lua");
    // Frames come in sending order, so a stray 1 would be popped in place of an expected value.
    for (int32_t expected : {2, 3, 4}) {
        const Bytes got = pop();
        ASSERT_EQ(messageIdOf(got), 700);
        EXPECT_EQ(intAt(got, 0), expected);
    }
}

// Follows one object through its moves. _StartMove fails towards its own position and while it has
// no speed, works at speed 50, and setting the speed to 0 ends a move under way. After a refused
// _ChangePosition the object stays at 1000, 1000. An object given attribute 7 blocks its cell for
// _IsPosWalkable in mode 1 but not in mode 0, and releasing it frees the cell and takes it out of
// the scans.
TEST_F(ServerWorldScriptTest, MovementAndPositionFunctionsAnswerTheScript)
{
    startServer(R"lua(
-- The rings first: a move that cannot be announced does not start.
_SetServerInfo(1, 2, "local", 3, 0)
local scene = _AddScene(_NewMap("moves", 40, 40), 0, 0)
local a = _CreateObj(2, -1)
local b = _CreateObj(2, -1)
_ObjEnterScene(a, scene, 100, 100)
_ObjEnterScene(b, scene, 130, 140)
note("distance", _GetDistance(a, b), _IsObjInSameZone(a, b), select('#', _GetDistance(a, 999999)))
note("walkable", _IsPosWalkable(a, 500, 500, 1), _IsPosWalkable(a, -1, 0, 0), select('#', _IsPosWalkable(999999, 1, 1, 0)))
note("start", _StartMove(a, 100, 100, 0), _StartMove(a, 300, 100, 0))
_SetMoveSpeed(a, 50)
note("start", _StartMove(a, 300, 100, 0), _IsMoving(a))
_SetMoveSpeed(a, 0)
note("speed 0 stops", _IsMoving(a))
_SetMoveSpeed(a, 50)
_StartMove(a, 300, 100, 0)
_StopMove(a)
note("stopped", _IsMoving(a))
note("jump", _ChangePosition(b, 1000, 1000), _GetPosition(b))
note("no jump", _ChangePosition(999999, 1, 1), _ChangePosition(b, 99999, 1), _GetPosition(b))
note("fan", #(_ScanFanObjs(a, 100, 100, 200, 100, 100, 90) or {}), _ScanFanObjs(a, 100, 100, 100, 100, 100, 90))
note("rect", _ScanRectObjs(a, 90, 100, 200, 100, 50, 10)[1] == a)
local c = _CreateObj(2, -1)
_ObjEnterScene(c, scene, 700, 700)
_UpdateCharCacheAttr(c, 7, 1)
note("blocked", _IsPosWalkable(a, 700, 700, 1), _IsPosWalkable(a, 700, 700, 0))
_ReleaseObj(c)
note("released", _IsPosWalkable(a, 700, 700, 1), _ScanMonster(a, 700, 700, 10) == nil)
_ObjLeaveScene(a)
note("out", _ScanCircleObjs(a, 100, 100, 100), _IsInJumpArea(a))
)lua");
    // The distance is the 3-4-5 triangle of 30 and 40. Some functions return no value at all
    // instead of nil, which select('#') counts as 0. That is why "fan 0" ends there: a last
    // argument without a result adds nothing, while the same in the middle, as in "out nil false",
    // is filled up with nil.
    ASSERT_TRUE(
        waitForEvents("distance 50 true 0\n"
                      "walkable true false 0\n"
                      "start false false\n"
                      "start true true\n"
                      "speed 0 stops false\n"
                      "stopped false\n"
                      "jump true 1000 1000\n"
                      "no jump false false 1000 1000\n"
                      "fan 0\n"
                      "rect true\n"
                      "blocked false true\n"
                      "released true true\n"
                      "out nil false\n"))
        << events() << err.text();
    EXPECT_NE(err.text().find("SetPosition(lua_State* pL): return null pObj, objid:999999\n"), std::string::npos);
}

TEST_F(ServerWorldScriptTest, AMapWhoseScenesWouldNeedTooManyZonesIsRefused)
{
    // 24-byte map files: a few huge tiles over a huge area. A scene of 800-px
    // zones on the first would need a million zones, each with an object id
    // of its own, leaving none for objects.
    startServer(R"lua(
local function le(v, n)
  local bytes = {}
  for i = 1, n do bytes[i] = string.char(v % 256); v = math.floor(v / 256) end
  return table.concat(bytes)
end
local function header(width, height, tile)
  return le(width, 4) .. le(height, 4) .. le(0, 4) .. le(0, 4) .. le(0, 2) .. le(0, 2) .. le(tile, 2) .. le(tile, 2)
end
local function write(name, bytes)
  local f = io.open(name, "wb"); f:write(bytes); f:close()
end
write("wide.map", header(800000, 800000, 32767))
write("widest.map", header(16777216, 16777216, 32767))
write("fits.map", header(144000, 144000, 32767))   -- 180 x 180 zones
note("maps", _LoadMap("wide.map", 1), _LoadMap("widest.map", 1))
local fits = _LoadMap("fits.map", 1)
note("fits", fits, _AddScene(fits, 0, 0), _CreateObj(2, -1))
)lua");
    // The maps are loaded flags-only from files without any cell bytes, which is allowed. The
    // third has 180 x 180 = 32400 zones and is accepted. It becomes map 0, so the two refused ones
    // used up no numbers, and an object can still be made once its scene has taken its ids.
    ASSERT_TRUE(waitForEvents("maps -1 -1\nfits 0 0 0\n")) << events() << err.text() << out.text();
    EXPECT_NE(err.text().find("Map wide.map refused: a scene of 800000 x 800000 px needs 1000000 zones of 800 px"),
              std::string::npos)
        << err.text();
    EXPECT_NE(err.text().find("Map widest.map refused: "), std::string::npos) << err.text();
}

// A scene keeps its zone size when its map is made again: a one-zone scene
// of a one-cell map has zones of one cell, so the map made again at 1000 x
// 900 cells would have asked for 900,000 zones (each with an object id and
// a sentinel), blocking the server for seconds. The re-grid is bounded before
// anything is made, per scene and for all the map's scenes together.
TEST_F(ServerWorldScriptTest, AMapMadeAgainKeepsItsScenesZonesWithinTheirBound)
{
    // 1000 x 900 cells over zones of one cell give the 900,000. The map made again at 10 x 10
    // needs only 100 and passes. For the pair, 200 x 100 means 20,000 zones a scene, within the
    // bound, but 40,000 for both; at 100 x 100 the two together need 20,000.
    startServer(R"lua(
local tiny = _NewMap("tiny", 1, 1)            -- 48 x 32 px
local scene = _AddScene(tiny, 0, 1)           -- one zone of 48 x 32 px
note("huge", _NewMap("tiny", 1000, 900), _GetHeightAndWidth(scene))
local probe = _CreateObj(2, -1)
note("old grid", _ObjEnterScene(probe, scene, 47, 31), _ObjLeaveScene(probe), _ObjEnterScene(probe, scene, 48, 0))
note("grown", _NewMap("tiny", 10, 10), _ObjEnterScene(probe, scene, 479, 319), _GetHeightAndWidth(scene))
-- Two scenes within the bound each, not together.
local pair = _NewMap("pair", 1, 1)
_AddScene(pair, 0, 1)
_AddScene(pair, 0, 1)
note("pair", _NewMap("pair", 200, 100), _NewMap("pair", 100, 100))
)lua");
    // The refused call must leave the old grid working: pixel (47, 31) is the last one inside and
    // (48, 0) answers 5, off the map. Once grown, the far corner (479, 319) can be entered, and
    // the size reads 320 by 480, height first.
    ASSERT_TRUE(
        waitForEvents("huge -1 32 48\n"
                      "old grid 0 true 5\n"
                      "grown 0 0 320 480\n"
                      "pair -1 1\n"))
        << events() << err.text() << out.text();
    EXPECT_NE(err.text().find("Map tiny refused: scene 0 would need 900000 zones of 48 x 32 px, more than 32768\n"),
              std::string::npos)
        << err.text();
    EXPECT_NE(err.text().find("Map pair refused: its scenes would need 40000 new zones, more than 32768\n"),
              std::string::npos)
        << err.text();
}

// Map files are read and written inside the server's folder only, never
// as its scripts, databases or logs: the server's own script used to be
// replaced by a 26-byte map, and read back as one.
TEST_F(ServerWorldScriptTest, MapFilesStayInTheServersFolderAwayFromItsScriptsAndDatabases)
{
    // The folder's own name makes the outside path unique to this run, so tests running side by
    // side do not meet on one file.
    const std::string folderName = dir.path().substr(dir.path().rfind('/') + 1);
    const std::string outside = "../" + folderName + "-outside.map";
    const std::string absolute = dir.path() + "/absolute.map";
    // A server that writes where it should not leaves nothing behind the test.
    struct RemoveOnExit {
        std::string path;
        ~RemoveOnExit() { std::remove(path.c_str()); }
    } outsideFile{dir.path() + "/" + outside};
    // Known content, compared at the end to prove that neither saving nor converting touched it.
    ASSERT_TRUE(writeFile(dir.path() + "/db/keep.db", "kept"));
    ASSERT_TRUE(writeFile(dir.path() + "/maps/.keep", ""));
    // A client grid of 2 x 1 cells in 14-byte records: the first blocked.
    std::string grid = std::string("\x02\x00\x01\x00", 4) + std::string(48, '\0');
    // FF FF is -1, and a negative first value blocks the cell. The strings are built with explicit
    // lengths because they contain zero bytes, at which a plain literal would end.
    grid += std::string("\xFF\xFF", 2) + std::string(12, '\0') + std::string(14, '\0');
    ASSERT_TRUE(writeFile(dir.path() + "/grid.bin", grid));
    // The two paths known only at run time go in as Lua locals in front of the fixed text. The
    // refused names show that the check looks at the resolved path: maps/../DB/keep.db leads into
    // db whatever the case, backslashes separate folders too, and .LUA counts as a script. By the
    // same rule ./maps/../town2.map is allowed, since it ends up inside the folder.
    const std::string script = "local OUTSIDE, ABSOLUTE = '" + outside + "', '" + absolute + "'\n" + R"lua(
local map = _NewMap("saved", 2, 1)
local refused = {"server/Server.lua", "db/keep.db", "maps/../DB/keep.db", "log/x.map", OUTSIDE, ABSOLUTE,
                 "notes.LUA", "maps\\..\\..\\x.map", ""}
for i, name in ipairs(refused) do
  note("refused", i, _SaveMap(map, name), _LoadMap(name, 1))
end
_convertMap("grid.bin", "server/Server.lua")
_convertMap("grid.bin", "db/keep.db")
_convertMap("grid.bin", OUTSIDE)
_convertMap("server/Server.lua", "from-script.map")
note("allowed", _SaveMap(map, "town.map"), _SaveMap(map, "maps/town.map"), _SaveMap(map, "./maps/../town2.map"),
     _LoadMap("maps/town.map", 1) > 0)
_convertMap("grid.bin", "maps/converted.map")
note("converted", io.open("from-script.map") == nil, _LoadMap("maps/converted.map", 1) > 0)
)lua";
    startServer(script);
    ASSERT_TRUE(
        waitForEvents("refused 1 false -1\nrefused 2 false -1\nrefused 3 false -1\nrefused 4 false -1\n"
                      "refused 5 false -1\nrefused 6 false -1\nrefused 7 false -1\nrefused 8 false -1\n"
                      "refused 9 false -1\n"
                      "allowed true true true true\n"
                      "converted true true\n"))
        << events() << err.text() << out.text();
    // The script file must be exactly what startServer wrote: the base script, this one and the
    // closing _SetServerInfo line.
    EXPECT_EQ(readFile(dir.path() + "/server/Server.lua"),
              std::string(kBaseScript) + script + "\n_SetServerInfo(1, 2, \"local\", 3, 0)\n");
    EXPECT_EQ(readFile(dir.path() + "/db/keep.db"), "kept");
    EXPECT_FALSE(fileExists(outsideFile.path));
    EXPECT_FALSE(fileExists(absolute));
    // The header's 24 bytes and one flag byte for each of the 2 x 1 cells.
    EXPECT_EQ(readFileBytes(dir.path() + "/maps/town.map").size(), 24u + 2u);
    const std::vector<uint8_t> converted = readFileBytes(dir.path() + "/maps/converted.map");
    // Only the first record had a negative value, so the cells read 1 and 0.
    ASSERT_EQ(converted.size(), 24u + 2u);
    EXPECT_EQ(converted[24], 1);
    EXPECT_EQ(converted[25], 0);
    EXPECT_NE(err.text().find("Open server/Server.lua fail: a script is no map file\n"), std::string::npos)
        << err.text();
    EXPECT_NE(err.text().find("Open db/keep.db fail: the server's databases and logs are no map files\n"),
              std::string::npos)
        << err.text();
    EXPECT_NE(err.text().find("Open " + outside + " fail: a map file stays inside the server's folder\n"),
              std::string::npos)
        << err.text();
}

TEST_F(ServerWorldScriptTest, AZoneSentinelIsNoObjectToTheScript)
{
    // The pool's objects hold ids 0 to 29,999; the first scene's zones take
    // the next ones, zone (0, 0) first.
    startServer(R"lua(
local scene = _AddScene(_NewMap("sentinels", 40, 20), 0, 0)   -- 3 x 1 zones
local monster = _CreateObj(2, -1)
_ObjEnterScene(monster, scene, 100, 100)
local sentinel = 30000
note("sentinel", _GetObjType(sentinel), _SetObjLogined(sentinel), _SetObjReady(sentinel), _GetIP(sentinel),
     select('#', _GetIP(sentinel)), _ObjEnterScene(sentinel, scene, 10, 10))
-- Resetting the sentinel would cut the zone's list: the monster would drop
-- out of every scan and notice.
_ReleaseObj(sentinel)
note("scan", #(_ScanMonster(monster, 100, 100, 10) or {}))
note("ip", _GetIP(999999), select('#', _GetIP(999999)), select('#', _GetIP(monster)), _GetIP(_CreateObj(0, 3)))
)lua");
    // The sentinel is answered like an unknown object: type -1, and code 2 on entering. _GetIP
    // returns one nil and not nothing, so its count is 1. The scan still finding the monster shows
    // that _ReleaseObj left the list of zone (0, 0), where it stands, in one piece. The last
    // object has fd 3 but no connection behind it and gives 0.0.0.0.
    ASSERT_TRUE(
        waitForEvents("sentinel -1 false false nil 1 2\n"
                      "scan 1\n"
                      "ip nil 1 1 0.0.0.0\n"))
        << events() << err.text() << out.text();
}

// The world and the link session live in userdata the registry keeps, which
// a script reaches through debug.getregistry; calling their finalizers by
// hand, even from inside the AI tick the server is walking, frees nothing:
// the server goes on with both until its state closes.
TEST_F(ServerWorldScriptTest, FinalizersCalledByHandLeaveTheWorldAndTheLinkAlone)
{
    // Every finalizer is called twice, and at least two must be found, or the test would prove
    // nothing. The monster is the only object in the scene, so each DoAI call is one tick: the
    // first runs the finalizers and uses the world straight away, the third checks that it still
    // answers after the interrupted walk has finished.
    startServer(R"lua(
local scene = _AddScene(_NewMap("held", 4, 4), 0, 0)
local monster = _CreateObj(2, -1)
_ObjEnterScene(monster, scene, 10, 10)
local function finalizeKeptByHand()
  local found = 0
  for _, value in pairs(debug.getregistry()) do
    local meta = type(value) == "userdata" and debug.getmetatable(value)
    if meta and meta.__gc then
      meta.__gc(value)
      meta.__gc(value)
      found = found + 1
    end
  end
  return found
end
local thought = 0
function DoAI(id)
  thought = thought + 1
  if thought == 1 then
    local found = finalizeKeptByHand()
    local h, w = _GetHeightAndWidth(scene)
    note("inside", found >= 2, h, w, _GetObjType(monster), _CreateObj(2, -1) >= 0)
  elseif thought == 3 then
    note("later", _GetObjType(monster))
  end
end
)lua");
    // 4 x 4 cells of 48 x 32 px give 128 high and 192 wide; 2 is the type the monster was created
    // with.
    ASSERT_TRUE(waitForEvents("inside true 128 192 2 true\nlater 2\n")) << events() << err.text() << out.text();
}
