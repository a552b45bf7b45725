/*
 * Joins the scenes to the link session and to the scripts. Clients' move and stop messages come in
 * through handlers set on the session and change an object's target; the movement tick then
 * carries the object there, and the AI tick calls the DoAI script function by object id. The
 * session is shared and may outlive the world, so the handlers are installed in the constructor
 * and taken out again in the destructor. A script error in DoAI or DoMoveBreak is written to the
 * error log and the work goes on.
 */
#include "server/world/ServerWorld.h"

#include <cstdio>
#include <string>

#include <lua.hpp>

#include "server/core/Server.h"
#include "server/link/RecvMsg.h"
#include "server/link/ServerLinkSession.h"
#include "server/world/ObjMovement.h"

namespace {

// The INT reader of the message decoders: 0 when the message is too short.
int32_t readInt(RecvMsg& message)
{
    // A short message leaves readPos where it is, so later reads give 0 as well. The bytes are
    // little-endian: 2C 01 00 00 reads as 300.
    if (message.readPos < 0 || message.length - message.readPos < 4)
        return 0;
    const uint8_t* p = message.data + message.readPos;
    message.readPos += 4;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

bool movesEachTick(const Obj& obj)
{
    return (obj.type == Obj::HUMAN && obj.status == Obj::READY) || obj.type == Obj::MONSTER || obj.type == 6 ||
           obj.type == 8;
}

bool thinks(const Obj& obj)
{
    return obj.type == Obj::MONSTER || obj.type == 4 || obj.type == 6 || obj.type == 8;
}

}  // namespace

// The members are built in the order the class declares them, which matters here: the sink needs
// mSession and the AOI needs both. The parameter has been moved from by then, so the rest goes
// through mSession.
ServerWorld::ServerWorld(Server& server, std::shared_ptr<ServerLinkSession> session)
    : mServer(server), mSession(std::move(session)), mSink(mSession->link()), mAOI(mSession->ids(), mSink, server.err())
{
    mScanBuffer.reserve(200);
    mSession->moveHandler = [this](RecvMsg& message) {
        if (message.msgId == ServerLinkSession::kMoveMessage)
            cgMove(message);
        else
            cgStopMove(message);
    };
    mSession->leaveScene = [](Obj& obj) {
        if (obj.scene)
            obj.scene->leave(obj);
    };
    mSession->blockCell = [](Obj& obj, bool block) {
        if (obj.scene)
            obj.scene->setBlocking(obj, block);
    };
}

ServerWorld::~ServerWorld()
{
    // Two of these lambdas use no world state, but the move handler holds this and must not be
    // called once the world is gone.
    mSession->moveHandler = nullptr;
    mSession->leaveScene = nullptr;
    mSession->blockCell = nullptr;
    // The pool's objects outlive the scenes: none may point at one.
    for (int i = 0; i < mAOI.sceneCount(); ++i)
        for (Obj* obj : mAOI.scene(i)->objects())
            obj->scene = nullptr;
}

void ServerWorld::moveScenes(AOI& aoi, int64_t elapsedMicros)
{
    for (int s = 0; s < aoi.sceneCount(); ++s) {
        const std::vector<Obj*>& objects = aoi.scene(s)->objects();
        for (size_t i = objects.size(); i-- > 0;) {
            Obj& obj = *objects[i];
            if (movesEachTick(obj))
                ObjMovement::moveStep(obj, elapsedMicros);
        }
    }
}

void ServerWorld::thinkScenes(AOI& aoi, const std::function<void(int id)>& think)
{
    // Scenes may be added while thinking: the count is read every time.
    for (int s = 0; s < aoi.sceneCount(); ++s) {
        const std::vector<Obj*>& objects = aoi.scene(s)->objects();
        for (size_t i = objects.size(); i-- > 0;) {
            // Thinking may take several objects out of the scene: the walk
            // goes on from the last place that still exists.
            if (i >= objects.size()) {
                // Example: ten objects, and the call for index 9 removes four. The next index, 8,
                // is past the six that remain, so the walk goes on from 5.
                if (objects.empty())
                    break;
                i = objects.size() - 1;
            }
            if (thinks(*objects[i]))
                think(objects[i]->id);
        }
    }
}

void ServerWorld::aiTick()
{
    lua_State* L = mServer.state();
    thinkScenes(mAOI, [this, L](int id) {
        // The function is fetched by its registry reference for every object, since the call takes
        // it off the stack. An error ends that object's turn, not the walk.
        lua_rawgeti(L, LUA_REGISTRYINDEX, mServer.refDoAI);
        lua_pushinteger(L, id);
        std::string error;
        if (!mServer.protectedCall(1, 0, &error))
            std::fprintf(mServer.err(), "ObjID=%d DoAI Err:%s\n", id, mServer.codePage().toConsoleText(error).c_str());
    });
}

Obj* ServerWorld::moverOf(const RecvMsg& message, const char* handler)
{
    Obj* obj = mSession->objectOf(message.fd);
    if (!obj) {
        // An fd outside the table has had its line from the lookup.
        if (message.fd >= 0 && message.fd < FD2Obj::kCapacity)
            std::fprintf(mServer.err(), "null obj\n");
        return nullptr;
    }
    if (!obj->scene) {
        std::fprintf(mServer.err(), "null scene, %s, obj not ready, status:%d, type:%d\n", handler, obj->status,
                     obj->type);
        return nullptr;
    }
    return obj;
}

void ServerWorld::callDoMoveBreak(int id)
{
    lua_State* L = mServer.state();
    lua_rawgeti(L, LUA_REGISTRYINDEX, mServer.refDoMoveBreak);
    lua_pushinteger(L, id);
    std::string error;
    if (!mServer.protectedCall(1, 0, &error))
        std::fprintf(mServer.err(), "ObjID=%d DoMoveBreak Err:%s\n", id,
                     mServer.codePage().toConsoleText(error).c_str());
}

void ServerWorld::cgMove(RecvMsg& message)
{
    Obj* obj = moverOf(message, "cgmove");
    if (!obj || obj->speed <= 0 || obj->moveMode == 3)
        return;
    // Mode 2 lets the script react before the move is taken; mode 3 has already dropped the
    // request above.
    if (obj->moveMode == 2) {
        callDoMoveBreak(obj->id);
        // The script may have taken it out of the scene or slowed it to 0.
        if (!obj->scene || obj->speed <= 0)
            return;
    }
    const bool movable = (obj->type >= 0 && obj->type <= 6) || obj->type == 8;
    if (!movable || obj->attr[0] <= 0)
        return;
    const int32_t x = readInt(message);
    const int32_t y = readInt(message);
    // A standing object starts from its whole-pixel position. One already moving keeps its precise
    // place, so a change of direction does not lose the fraction of a pixel it has covered.
    if (!ObjMovement::isMoving(*obj)) {
        obj->preciseX = obj->positionX;
        obj->preciseY = obj->positionY;
    }
    obj->targetX = x;
    obj->targetY = y;
    // The sender is left out, as the move came from its own client.
    if (!obj->scene->silent())
        ObjMovement::announceStart(*obj, obj->id);
}

void ServerWorld::cgStopMove(RecvMsg& message)
{
    Obj* obj = moverOf(message, "cgstopmove");
    if (!obj)
        return;
    const int32_t x = readInt(message);
    const int32_t y = readInt(message);
    // The place comes from the client, so it is validated: a blocked or too distant one leaves the
    // move as it was.
    ObjMovement::stopMove(*obj, x, y, true);
}
