/*
 * Gives the server's Lua scripts their functions for maps, scenes, movement, area scans and
 * broadcasts. A single ServerWorld sits in a Lua userdata, and the globals are closures that carry
 * this userdata as their first upvalue, which is how world(L) finds it. Scripts name objects, maps
 * and scenes by number, and these are looked up again on each call, so a stale number gives a
 * missing result or a failure value rather than an old pointer. Registration needs the state's
 * Server and link session to exist already, and it also hooks the world's movement and AI ticks
 * into the server.
 */
#include "server/world/ServerWorldScriptApi.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <lua.hpp>

#include "core/QXFileWriter.h"
#include "server/core/ScriptGuard.h"
#include "server/core/Server.h"
#include "server/link/ServerLinkScriptApi.h"
#include "server/link/ServerLinkSession.h"
#include "server/world/AOI.h"
#include "server/world/AreaScan.h"
#include "server/world/MapConverter.h"
#include "server/world/ObjMovement.h"
#include "server/world/ServerWorld.h"

// Script errors may leave these functions by a long jump: every argument is
// read before an object with a destructor is made.

namespace {

// Lives in memory owned by Lua, so it is built by placement new and its destructor is not run;
// holderGc frees the world through the pointer instead.
struct WorldHolder {
    std::unique_ptr<ServerWorld> world;
};

// Works only inside the closures made at registration: in another C function upvalue 1 would not
// be the holder. The world must not have been released yet.
ServerWorld& world(lua_State* L)
{
    return *static_cast<WorldHolder*>(lua_touserdata(L, lua_upvalueindex(1)))->world;
}

int holderGc(lua_State* L)
{
    // The server's steps point into what the holder keeps, and a script can
    // reach the holder (debug.getupvalue) and call this by hand: it goes only
    // when the state closes.
    const Server* server = Server::of(L);
    // A state without a server counts as closing, so the world is released then too.
    if (server && !server->closing())
        return 0;
    // Emptied rather than destroyed: a second call finds nothing to free.
    static_cast<WorldHolder*>(lua_touserdata(L, 1))->world.reset();
    return 0;
}

// Shares the link functions' reading of integers, so a script argument is treated alike in both
// sets of functions.
int checkInt(lua_State* L, int index)
{
    return serverLinkCheckInt(L, index);
}

int lenientInt(lua_State* L, int index)
{
    return serverLinkLenientInt(L, index);
}

bool truthNumber(lua_State* L, int index)
{
    return checkInt(L, index) != 0;
}

Obj* objectOf(lua_State* L, int id)
{
    return world(L).session().ids().lookup(id);
}

Obj* objectArg(lua_State* L, int index)
{
    return objectOf(L, checkInt(L, index));
}

// Scan results: ids in a new list from index 1, or no result when empty.
int pushIds(lua_State* L, const std::vector<int32_t>& ids)
{
    // A script sees nil here rather than an empty table, so it has to test the result before
    // walking it.
    if (ids.empty())
        return 0;
    lua_createtable(L, static_cast<int>(ids.size()), 0);
    for (size_t i = 0; i < ids.size(); ++i) {
        lua_pushinteger(L, ids[i]);
        lua_rawseti(L, -2, static_cast<int>(i) + 1);
    }
    return 1;
}

// ---- maps

int loadMap(lua_State* L)
{
    const char* path = luaL_checkstring(L, 1);
    const bool flagsOnly = lenientInt(L, 2) != 0;
    lua_pushinteger(L, world(L).aoi().loadMap(path, flagsOnly));
    return 1;
}

int newMap(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const int cols = checkInt(L, 2);
    const int rows = checkInt(L, 3);
    lua_pushinteger(L, world(L).aoi().newMap(name, cols, rows));
    return 1;
}

// Three outcomes for the script: no result when the map index is unknown, otherwise true or false
// from the save.
int saveMap(lua_State* L)
{
    const int index = checkInt(L, 1);
    const char* path = luaL_checkstring(L, 2);
    if (!world(L).aoi().map(index))
        return 0;
    lua_pushboolean(L, world(L).aoi().saveMap(index, path));
    return 1;
}

// Gives the script no result whether it works or not; the reasons for a failed conversion or write
// go to the error log. Both paths are checked before either file is touched.
int convertMap(lua_State* L)
{
    const char* source = luaL_checkstring(L, 1);
    const char* destination = luaL_checkstring(L, 2);
    FILE* err = world(L).server().err();
    if (!AOI::acceptsPath(source, err) || !AOI::acceptsPath(destination, err))
        return 0;
    // Opened at the end, so that tellg gives the size.
    std::ifstream in(source, std::ios::binary | std::ios::ate);
    if (!in)
        return 0;
    // Read as much as the file says it holds, and only up to the largest
    // grid: a file larger than that makes no map, and one that keeps giving
    // bytes (a device) must not grow the read.
    const std::streamoff size = in.tellg();
    std::string why;
    // A failed tellg gives -1, which must be refused before it is turned into a vector size.
    if (size < 0 || size > MapConverter::kMaxSourceSize) {
        std::fprintf(err, "Convert %s fail: %s\n", source, "larger than the largest grid");
        return 0;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // If fewer bytes came than the size promised, the zero-filled rest is cut off, so convert sees
    // just what was read.
    bytes.resize(static_cast<size_t>(in.gcount()));
    // Closed before the destination is replaced, as both paths may name the same file.
    in.close();
    std::vector<uint8_t> out;
    if (!MapConverter::convert(bytes, out, &why))
        std::fprintf(err, "Convert %s fail: %s\n", source, why.c_str());
    else if (!QXFileWriter::replace(destination, out.data(), out.size(), why))
        std::fprintf(err, "Write %s fail: %s\n", destination, why.c_str());
    return 0;
}

// The shared part of the three cell setters: arguments 1 to 3 are map, column and row, and the
// callers read their own from 4 on before coming here. An unknown map gives no result, a cell
// outside the grid gives false, and a changed cell gives true. cellOf counts in cells, unlike
// cellAt, which is given pixel positions.
template <typename Set>
int setCell(lua_State* L, Set set)
{
    const int index = checkInt(L, 1);
    const int col = checkInt(L, 2);
    const int row = checkInt(L, 3);
    AOIMap* map = world(L).aoi().map(index);
    if (!map)
        return 0;
    MapCell* cell = map->cellOf(col, row);
    if (cell)
        set(*cell);
    lua_pushboolean(L, cell != nullptr);
    return 1;
}

// Replaces the whole flag byte, so flags not passed are cleared. Only the low 8 bits are kept: 257
// is stored as 1.
int setMapTile(lua_State* L)
{
    const int flags = checkInt(L, 4);
    return setCell(L, [flags](MapCell& cell) { cell.flags = static_cast<uint8_t>(flags); });
}

// The first two values are narrowed to 16 bits and the third to 8, without an error: 300 as the
// third is stored as 44.
int setMapPic(lua_State* L)
{
    const int a = checkInt(L, 4);
    const int b = checkInt(L, 5);
    const int c = checkInt(L, 6);
    return setCell(L, [=](MapCell& cell) {
        cell.pictureA = static_cast<int16_t>(a);
        cell.pictureB = static_cast<int16_t>(b);
        cell.pictureC = static_cast<uint8_t>(c);
    });
}

// Narrows its values just as setMapPic does, but leaves the picture fields alone.
int setMapOcc(lua_State* L)
{
    const int a = checkInt(L, 4);
    const int b = checkInt(L, 5);
    const int c = checkInt(L, 6);
    return setCell(L, [=](MapCell& cell) {
        cell.occlusionA = static_cast<int16_t>(a);
        cell.occlusionB = static_cast<int16_t>(b);
        cell.occlusionC = static_cast<uint8_t>(c);
    });
}

int getMapTile(lua_State* L)
{
    const AOIMap* map = world(L).aoi().map(checkInt(L, 1));
    if (!map)
        return 0;
    lua_pushinteger(L, map->tileWidth);
    lua_pushinteger(L, map->tileHeight);
    return 2;
}

// Takes a scene index, not a map index, and gives the height first, the other way round from
// getMapTile.
int getHeightAndWidth(lua_State* L)
{
    const AOIScene* scene = world(L).aoi().scene(checkInt(L, 1));
    if (!scene)
        return 0;
    lua_pushinteger(L, scene->map().height);
    lua_pushinteger(L, scene->map().width);
    return 2;
}

// ---- scenes

int addScene(lua_State* L)
{
    const int mapIndex = checkInt(L, 1);
    const bool silent = truthNumber(L, 2);
    const bool singleZone = truthNumber(L, 3);
    AOI& aoi = world(L).aoi();
    const int index = aoi.addScene(mapIndex, silent, singleZone);
    if (index < 0) {
        lua_pushinteger(L, -1);
        return 1;
    }
    // addScene has accepted mapIndex, so the map is there. The scene already exists at this point,
    // which lets CreateLuaObj put objects into it by its index.
    for (const AOIMap::PresetObject& preset : aoi.map(mapIndex)->presetObjects) {
        lua_getglobal(L, "CreateLuaObj");
        lua_pushinteger(L, index);
        lua_pushinteger(L, preset.a);
        lua_pushinteger(L, preset.b);
        lua_pushinteger(L, preset.c);
        // The first failing preset ends the loop and the script gets -1; the scene and the objects
        // made before it are not taken back.
        if (lua_pcall(L, 4, 0, 0) != 0) {
            std::fprintf(world(L).server().out(), "Call CreateLuaObj Err:%s\n", lua_tostring(L, -1));
            lua_pop(L, 1);
            lua_pushinteger(L, -1);
            return 1;
        }
    }
    lua_pushinteger(L, index);
    return 1;
}

// Result codes: 0 entered, 2 no such object, 6 an object whose poolIndex is -1, 3 no such scene, 4
// already in a scene, 5 refused by the scene. The first test that fails decides, so a missing
// object in a missing scene gives 2. An object has to leave its old scene before it can enter
// another.
int objEnterScene(lua_State* L)
{
    const int id = checkInt(L, 1);
    const int sceneIndex = checkInt(L, 2);
    const int x = checkInt(L, 3);
    const int y = checkInt(L, 4);
    Obj* obj = objectOf(L, id);
    AOIScene* scene = world(L).aoi().scene(sceneIndex);
    int result = 0;
    if (!obj)
        result = 2;
    else if (obj->poolIndex == -1)
        result = 6;
    else if (!scene)
        result = 3;
    else if (obj->scene)
        result = 4;
    else if (!scene->enter(*obj, x, y))
        result = 5;
    lua_pushinteger(L, result);
    return 1;
}

// True only when the object was in a scene and has left it; an unknown id gives false, not an
// error.
int objLeaveScene(lua_State* L)
{
    Obj* obj = objectOf(L, lenientInt(L, 1));
    lua_pushboolean(L, obj && obj->scene && obj->scene->leave(*obj));
    return 1;
}

// Gives two values in either case, nil and nil for an unknown object, so a script can assign both
// at once.
int getPosition(lua_State* L)
{
    const Obj* obj = objectArg(L, 1);
    if (!obj) {
        lua_pushnil(L);
        lua_pushnil(L);
    } else {
        lua_pushinteger(L, obj->positionX);
        lua_pushinteger(L, obj->positionY);
    }
    return 2;
}

// Tests the cell under the object's current position. An unknown object, one outside a scene or
// one off the map gives false rather than no result.
int areaFlag(lua_State* L, uint8_t flag)
{
    const Obj* obj = objectArg(L, 1);
    const MapCell* cell = obj && obj->scene ? obj->scene->map().cellAt(obj->positionX, obj->positionY) : nullptr;
    lua_pushboolean(L, cell && (cell->flags & flag) != 0);
    return 1;
}

int isInJumpArea(lua_State* L)
{
    return areaFlag(L, MapCell::JUMP_AREA);
}

int isInSafeArea(lua_State* L)
{
    return areaFlag(L, MapCell::JUMP_AREA);
}

int isInBuffArea(lua_State* L)
{
    return areaFlag(L, MapCell::BUFF_AREA);
}

// Looks at the cell's BLOCKED flag alone, for a bare position; isPosWalkable asks the scene on
// behalf of a given object and mode.
int isPosCanRun(lua_State* L)
{
    const int sceneIndex = checkInt(L, 1);
    const int x = checkInt(L, 2);
    const int y = checkInt(L, 3);
    const AOIScene* scene = world(L).aoi().scene(sceneIndex);
    const MapCell* cell = scene ? scene->map().cellAt(x, y) : nullptr;
    lua_pushboolean(L, cell && !(cell->flags & MapCell::BLOCKED));
    return 1;
}

// An unknown object gives no result, while a known one outside a scene gives false.
int isPosWalkable(lua_State* L)
{
    const int id = checkInt(L, 1);
    const int x = checkInt(L, 2);
    const int y = checkInt(L, 3);
    const int mode = checkInt(L, 4);
    Obj* obj = objectOf(L, id);
    if (!obj)
        return 0;
    lua_pushboolean(L, obj->scene && obj->scene->canStandAt(x, y, *obj, mode));
    return 1;
}

int isObjInSameZone(lua_State* L)
{
    const Obj* a = objectArg(L, 1);
    const Obj* b = objectArg(L, 2);
    if (!a || !b)
        return 0;
    // The first test matters when both objects are outside a scene: their scene pointers are then
    // equal, but null.
    lua_pushboolean(L, a->scene && a->scene == b->scene &&
                           a->scene->sameArea(a->positionX, a->positionY, b->positionX, b->positionY));
    return 1;
}

// ---- movement

int setMoveSpeed(lua_State* L)
{
    Obj* obj = objectOf(L, lenientInt(L, 1));
    const int speed = lenientInt(L, 2);
    if (!obj)
        return 0;
    obj->speed = static_cast<int16_t>(speed);
    // Tested after the narrowing to 16 bits, so 65536 becomes 0 and stops the object as well. A
    // negative speed is not stopped here; moveStep ends such a move on its next step.
    if (obj->speed == 0)
        ObjMovement::stopMove(*obj, obj->positionX, obj->positionY, false);
    return 0;
}

// The mode is read by cgMove, so it governs clients' requests: 3 drops them, 2 runs DoMoveBreak
// first, 1 does neither. A move already under way goes on, and the script's own startMove does not
// look at the mode.
int setMoveMode(lua_State* L, int mode)
{
    Obj* obj = objectOf(L, lenientInt(L, 1));
    if (obj)
        obj->moveMode = mode;
    return 0;
}

int setForbidMove(lua_State* L)
{
    return setMoveMode(L, 3);
}

int setFreeMove(lua_State* L)
{
    return setMoveMode(L, 1);
}

int setMoveBreak(lua_State* L)
{
    return setMoveMode(L, 2);
}

int startMove(lua_State* L)
{
    const int id = checkInt(L, 1);
    const int x = checkInt(L, 2);
    const int y = checkInt(L, 3);
    // Only the low 16 bits count, so 65536 means false here.
    const bool includeSelf = (checkInt(L, 4) & 0xFFFF) != 0;
    Obj* obj = objectOf(L, id);
    if (!obj)
        return 0;
    lua_pushboolean(L, ObjMovement::startMove(*obj, x, y, includeSelf));
    return 1;
}

// Stops the object where it stands, so no validation is needed; one that is not moving is left
// alone and no packet is sent.
int stopMove(lua_State* L)
{
    Obj* obj = objectArg(L, 1);
    if (obj)
        ObjMovement::stopMove(*obj, obj->positionX, obj->positionY, false);
    return 0;
}

int isMoving(lua_State* L)
{
    const Obj* obj = objectArg(L, 1);
    if (!obj)
        return 0;
    lua_pushboolean(L, ObjMovement::isMoving(*obj));
    return 1;
}

int changePosition(lua_State* L)
{
    const int id = checkInt(L, 1);
    const int x = checkInt(L, 2);
    const int y = checkInt(L, 3);
    Obj* obj = objectOf(L, id);
    if (!obj) {
        std::fprintf(world(L).server().err(), "SetPosition(lua_State* pL): return null pObj, objid:%d\n", id);
        lua_pushboolean(L, 0);
        return 1;
    }
    // Ends a running move at the old place first. Without this the next tick would walk the object
    // from its new place towards the old target.
    ObjMovement::stopMove(*obj, obj->positionX, obj->positionY, false);
    lua_pushboolean(L, ObjMovement::place(*obj, x, y));
    return 1;
}

int getDistance(lua_State* L)
{
    const Obj* a = objectArg(L, 1);
    const Obj* b = objectArg(L, 2);
    if (!a || !b || !a->scene || a->scene != b->scene)
        return 0;
    // Subtracted as doubles, so coordinates far apart cannot overflow an int. The distance is in
    // pixels: offsets of 3 and 4 give 5.
    const double dx = static_cast<double>(a->positionX) - b->positionX;
    const double dy = static_cast<double>(a->positionY) - b->positionY;
    lua_pushnumber(L, std::sqrt(dx * dx + dy * dy));
    return 1;
}

// ---- scans

int circleScan(lua_State* L, uint32_t types, int limit)
{
    const Obj* obj = objectArg(L, 1);
    const int x = checkInt(L, 2);
    const int y = checkInt(L, 3);
    const int radius = checkInt(L, 4);
    if (!obj || !obj->scene)
        return 0;
    // This buffer is shared by the scans, so pushIds copies the ids into a Lua table before
    // another scan can use it.
    std::vector<int32_t>& found = world(L).scanBuffer();
    AreaScan::circle(*obj->scene, x, y, radius, types, limit, found);
    return pushIds(L, found);
}

int scanHuman(lua_State* L)
{
    const int max = checkInt(L, 5);
    // The script may ask for fewer than 100 but not for more: 20 stays 20, and 500 becomes 100.
    return circleScan(L, AreaScan::kHumans, std::min(max, 100));
}

int scanMonster(lua_State* L)
{
    return circleScan(L, AreaScan::kMonsters, 100);
}

int scanCircleObjs(lua_State* L)
{
    return circleScan(L, AreaScan::kMovers, 200);
}

int scanItem(lua_State* L)
{
    return circleScan(L, AreaScan::kItems, 200);
}

int scanRectObjs(lua_State* L)
{
    const Obj* obj = objectArg(L, 1);
    int v[6];
    // Arguments 2 to 7 go into v[0] to v[5]. They are read before the object is tested, so a bad
    // argument is noticed even when the object is missing.
    for (int i = 0; i < 6; ++i)
        v[i] = checkInt(L, i + 2);
    if (!obj || !obj->scene)
        return 0;
    std::vector<int32_t>& found = world(L).scanBuffer();
    AreaScan::rectangle(*obj->scene, v[0], v[1], v[2], v[3], v[4], v[5], AreaScan::kMovers, 200, found);
    return pushIds(L, found);
}

int scanFanObjs(lua_State* L)
{
    const Obj* obj = objectArg(L, 1);
    int v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = checkInt(L, i + 2);
    if (!obj || !obj->scene)
        return 0;
    std::vector<int32_t>& found = world(L).scanBuffer();
    // Takes its six values in the order the script gave them, with the same types and limit as the
    // rectangle scan.
    AreaScan::fan(*obj->scene, v[0], v[1], v[2], v[3], v[4], v[5], AreaScan::kMovers, 200, found);
    return pushIds(L, found);
}

// ---- broadcasts

SendPacket* encodeForSend(lua_State* L, int messageId)
{
    ServerLinkSession& s = world(L).session();
    SendPacket* packet = s.link().sendSlot();
    if (!packet)
        return nullptr;
    packet->clear(messageId);
    s.templates().encode(*packet, messageId, L);
    return packet;
}

int zoneBroadcast(lua_State* L)
{
    const int messageId = checkInt(L, 1);
    const Obj* obj = objectArg(L, 2);
    // Fixes the stack at three values, so encode finds the same layout every time: a missing third
    // argument becomes nil and extra ones are dropped.
    lua_settop(L, 3);
    if (!obj || !obj->scene)
        return 0;
    SendPacket* packet = encodeForSend(L, messageId);
    if (!packet)
        return 0;
    // With -1 nobody is left out, so a player hears its own broadcast.
    obj->scene->addZoneTargets(*packet, obj->positionX, obj->positionY, -1);
    if (packet->count > 0)
        world(L).session().link().queueSend();
    return 0;
}

int sceneBroadcast(lua_State* L)
{
    const int messageId = checkInt(L, 1);
    const AOIScene* scene = world(L).aoi().scene(checkInt(L, 2));
    lua_settop(L, 3);
    if (!scene)
        return 0;
    SendPacket* packet = encodeForSend(L, messageId);
    if (!packet)
        return 0;
    // Players without a connection (fd below 0) are passed over. The walk ends as soon as the
    // packet takes no more targets, and those already added are still sent to.
    for (const Obj* obj : scene->objects())
        if (obj->type == Obj::HUMAN && obj->fd >= 0 && !packet->addTarget(obj->fd))
            break;
    if (packet->count > 0)
        world(L).session().link().queueSend();
    return 0;
}

// Registration turns each entry into a closure over the holder, so a function added here can call
// world(L) like the others.
const luaL_Reg kGlobals[] = {
    {"_convertMap", scriptGuarded<convertMap>},
    {"_LoadMap", scriptGuarded<loadMap>},
    {"_NewMap", scriptGuarded<newMap>},
    {"_SaveMap", scriptGuarded<saveMap>},
    {"_SetMapTile", scriptGuarded<setMapTile>},
    {"_SetMapPic", scriptGuarded<setMapPic>},
    {"_SetMapOcc", scriptGuarded<setMapOcc>},
    {"_GetMapTile", scriptGuarded<getMapTile>},
    {"_GetHeightAndWidth", scriptGuarded<getHeightAndWidth>},
    {"_AddScene", scriptGuarded<addScene>},
    {"_ObjEnterScene", scriptGuarded<objEnterScene>},
    {"_ObjLeaveScene", scriptGuarded<objLeaveScene>},
    {"_GetPosition", scriptGuarded<getPosition>},
    {"_IsInJumpArea", scriptGuarded<isInJumpArea>},
    {"_IsInSafeArea", scriptGuarded<isInSafeArea>},
    {"_IsInBuffArea", scriptGuarded<isInBuffArea>},
    {"_IsPosCanRun", scriptGuarded<isPosCanRun>},
    {"_IsPosWalkable", scriptGuarded<isPosWalkable>},
    {"_IsObjInSameZone", scriptGuarded<isObjInSameZone>},
    {"_SetMoveSpeed", scriptGuarded<setMoveSpeed>},
    {"_SetForbidMove", scriptGuarded<setForbidMove>},
    {"_SetFreeMove", scriptGuarded<setFreeMove>},
    {"_SetMoveBreak", scriptGuarded<setMoveBreak>},
    {"_StartMove", scriptGuarded<startMove>},
    {"_StopMove", scriptGuarded<stopMove>},
    {"_IsMoving", scriptGuarded<isMoving>},
    {"_ChangePosition", scriptGuarded<changePosition>},
    {"_GetDistance", scriptGuarded<getDistance>},
    {"_ScanHuman", scriptGuarded<scanHuman>},
    {"_ScanMonster", scriptGuarded<scanMonster>},
    {"_ScanCircleObjs", scriptGuarded<scanCircleObjs>},
    {"_ScanItem", scriptGuarded<scanItem>},
    {"_ScanRectObjs", scriptGuarded<scanRectObjs>},
    {"_ScanFanObjs", scriptGuarded<scanFanObjs>},
    {"_ZoneBroadcast", scriptGuarded<zoneBroadcast>},
    {"_SceneBroadcast", scriptGuarded<sceneBroadcast>},
};

}  // namespace

// Without a server or a link session nothing is registered, and scripts find none of these
// globals.
void registerServerWorldScriptApi(lua_State* L)
{
    Server* server = Server::of(L);
    std::shared_ptr<ServerLinkSession> session = serverLinkSessionOf(L);
    if (!server || !session)
        return;
    void* memory = lua_newuserdata(L, sizeof(WorldHolder));
    WorldHolder* holder = new (memory) WorldHolder{std::make_unique<ServerWorld>(*server, std::move(session))};
    // The metatable is attached after the holder is built, so __gc cannot run on raw memory.
    lua_newtable(L);
    lua_pushcfunction(L, holderGc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    for (const luaL_Reg& global : kGlobals) {
        // The copy becomes the closure's upvalue and is taken off the stack, leaving the holder on
        // top for the next round.
        lua_pushvalue(L, -1);
        lua_pushcclosure(L, global.func, 1);
        lua_setglobal(L, global.name);
    }
    // Kept by the registry, so the world lives until the state closes.
    luaL_ref(L, LUA_REGISTRYINDEX);
    // The steps keep a plain pointer. It stays good because the registry holds the userdata and
    // holderGc refuses to free the world before the server closes.
    ServerWorld* world = holder->world.get();
    server->addMoveStep([world](int64_t elapsed) { world->moveTick(elapsed); });
    server->addAIStep([world] { world->aiTick(); });
}
