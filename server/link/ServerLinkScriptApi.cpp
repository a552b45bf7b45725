/*
 * Puts the link's functions into a Lua server state as globals and connects them to the session of
 * one server run. Registration builds a holder userdata that owns the link and the session, and
 * gives it to each global as its first upvalue, from which a call finds its session. Sending goes
 * from the script's table through the templates into the send ring's head entry, which reaches the
 * client once it is queued. Received messages are dispatched by a step added to the server's loop,
 * and the script decodes the current one on request. Object ids from scripts are looked up on each
 * call, so an unknown id is handled there.
 */
#include "server/link/ServerLinkScriptApi.h"

#include <cmath>
#include <cstring>
#include <new>

#include <lua.hpp>

#include "core/ScriptNumber.h"
#include "server/core/ScriptGuard.h"
#include "server/core/Server.h"
#include "server/link/ServerLink.h"
#include "server/link/ServerLinkSession.h"

// Script errors leave these functions by a long jump: no object with a
// destructor is alive across a call that may raise one.

namespace {

// Lives in memory that Lua allocates and frees without running C++ destructors, so holderGc has to
// let go of both pointers itself.
struct SessionHolder {
    std::shared_ptr<ServerLink> link;
    std::shared_ptr<ServerLinkSession> session;
};

// Where other server packages of the same state find the session.
const char* const kSessionKey = "qx.server.link.session";

// Works only inside a closure that carries the holder as upvalue 1, as the functions of kGlobals
// do. Code called in another way has to use serverLinkSessionOf, which goes through the registry.
ServerLinkSession& session(lua_State* L)
{
    return *static_cast<SessionHolder*>(lua_touserdata(L, lua_upvalueindex(1)))->session;
}

int32_t saturate(lua_Number value)
{
    return ScriptNumber::toInteger<int32_t>(value);
}

// Raises a Lua error for a non-number, so callers read their arguments with it before they change
// anything. Numbers out of range are clamped: 3e9 becomes 2147483647.
int checkInt(lua_State* L, int index)
{
    return saturate(luaL_checknumber(L, index));
}

// Rounds before converting, so an id that script arithmetic left at 6.9999 still finds object 7.
int nearestInt(lua_State* L, int index)
{
    return saturate(std::nearbyint(luaL_checknumber(L, index)));
}

// 0 for a value that is neither a number nor a numeric text.
int lenientInt(lua_State* L, int index)
{
    return saturate(lua_tonumber(L, index));
}

int holderGc(lua_State* L)
{
    // The server's steps point into what the holder keeps, and a script can
    // reach the holder (debug.getupvalue) and call this by hand: it goes only
    // when the state closes.
    const Server* server = Server::of(L);
    if (server && !server->closing())
        return 0;
    // Emptied rather than destroyed: a second call finds nothing to free.
    auto* holder = static_cast<SessionHolder*>(lua_touserdata(L, 1));
    // The session goes first: its destructor calls setLocalBound and endRun on the link, which it
    // holds only by reference.
    holder->session.reset();
    holder->link.reset();
    return 0;
}

// ---- rings and the rate limiter

int setServerInfo(lua_State* L)
{
    ServerLinkSession& s = session(L);
    ServerLink::ServerInfo& info = s.link().serverInfo;
    info.a = lenientInt(L, 1);
    info.b = lenientInt(L, 2);
    // The length stays 0 when argument 3 is not text, so the address becomes empty. Longer text is
    // cut: of 250 bytes the first 199 are kept.
    size_t length = 0;
    const char* address = lua_isstring(L, 3) ? lua_tolstring(L, 3, &length) : "";
    info.address.assign(address, std::min<size_t>(length, 199));
    info.c = lenientInt(L, 4);
    // A repeated call keeps the rings of the first one, whatever size it passes. A failure is only
    // printed; the script gets no result to test.
    if (!s.link().initQueues(lenientInt(L, 5)))
        std::fprintf(s.server().err(), "InitQueues fail\n");
    return 0;
}

int setCrossServerInfo(lua_State* L)
{
    // Writes the same record as _SetServerInfo, so the later call decides the address and c, while
    // a and b stay as they were.
    ServerLink::ServerInfo& info = session(L).link().serverInfo;
    size_t length = 0;
    const char* address = lua_isstring(L, 1) ? lua_tolstring(L, 1, &length) : "";
    info.address.assign(address, std::min<size_t>(length, 199));
    info.c = lenientInt(L, 2);
    return 0;
}

int setHashPk(lua_State* L)
{
    const int messageId = checkInt(L, 1);
    const int slot = checkInt(L, 2);
    if (!session(L).link().pkLimit().setSlot(messageId, slot))
        std::fprintf(session(L).server().err(), "_SetHashPk: invalid id %d or slot %d\n", messageId, slot);
    return 0;
}

// A message id needs its slot from _SetHashPk first; without one the limit is refused and a line
// is printed.
int setPkLimit(lua_State* L)
{
    const int messageId = checkInt(L, 1);
    const int period = checkInt(L, 2);
    const int limit = checkInt(L, 3);
    if (!session(L).link().pkLimit().setLimit(messageId, period, limit))
        std::fprintf(session(L).server().err(), "_SetPkLimit: message id %d has no slot\n", messageId);
    return 0;
}

// No HTTP requests are made from the server: the request is refused, never
// reported as sent.
int sendHttpRequest(lua_State* L)
{
    luaL_checkstring(L, 1);
    return 0;
}

// ---- templates and messages

int protoTemplateToTree(lua_State* L)
{
    const int id = checkInt(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    lua_settop(L, 2);
    session(L).templates().define(id, L);
    return 0;
}

int readMsg(lua_State* L)
{
    const int id = checkInt(L, 1);
    // Null until the first message that is not a move has been dispatched. The script then gets no
    // result at all, rather than false.
    RecvMsg* message = session(L).currentMessage();
    if (!message)
        return 0;
    // Exactly two values are left, so the second argument, or nil if it is missing, is on top when
    // decode runs. The flag is pushed after decode has returned.
    lua_settop(L, 2);
    lua_pushboolean(L, session(L).templates().decode(*message, id, L));
    return 1;
}

// The send ring's free entry with the message encoded from the table on
// top of the stack; null when the ring is full (the message is lost).
SendPacket* encodeForSend(lua_State* L, int messageId)
{
    ServerLinkSession& s = session(L);
    SendPacket* packet = s.link().sendSlot();
    if (!packet)
        return nullptr;
    // Ring entries are reused, so what an earlier packet left in this one is cleared before the
    // new message is encoded.
    packet->clear(messageId);
    s.templates().encode(*packet, messageId, L);
    return packet;
}

// A packet without a target is simply not queued. Its entry stays at the ring's head, and the next
// send gets it again and overwrites it.
void queueIfAddressed(lua_State* L, SendPacket* packet)
{
    if (packet->count != 0)
        session(L).link().queueSend();
}

// Connection 0 is the local client and counts as connected; a negative number means there is none.
bool hasConnection(const Obj* obj)
{
    return obj && obj->fd >= 0;
}

// Ids 2 to 6 are not sent from here: their encoded bytes are stored on the object as its
// appearance. Other ids go to the object's connection, and an unknown or unconnected object leaves
// the packet without a target.
int sendMsg(lua_State* L)
{
    const int messageId = checkInt(L, 1);
    const int objectId = checkInt(L, 2);
    lua_settop(L, 3);
    ServerLinkSession& s = session(L);
    Obj* obj = s.ids().lookup(objectId);
    if (messageId >= 2 && messageId <= 6) {
        // Appearances are kept whatever room the send ring has.
        SendPacket& scratch = s.scratch();
        scratch.clear(messageId);
        s.templates().encode(scratch, messageId, L);
        // An appearance larger than the capacity is dropped whole, and the object keeps the one it
        // had.
        if (obj && scratch.length <= Obj::kAppearanceCapacity)
            obj->setAppearance(scratch.payload, scratch.length);
        return 0;
    }
    SendPacket* packet = encodeForSend(L, messageId);
    if (!packet)
        return 0;
    if (hasConnection(obj))
        packet->addTarget(obj->fd);
    queueIfAddressed(L, packet);
    return 0;
}

int sendMsgByFD(lua_State* L)
{
    const int messageId = checkInt(L, 1);
    // Only the low 16 bits count, read as signed: 40000 becomes -25536, which is negative and so
    // adds no target.
    const int fd = static_cast<int16_t>(checkInt(L, 2));
    lua_settop(L, 3);
    SendPacket* packet = encodeForSend(L, messageId);
    if (!packet)
        return 0;
    if (fd >= 0)
        packet->addTarget(fd);
    queueIfAddressed(L, packet);
    return 0;
}

int userBroadcast(lua_State* L)
{
    const int messageId = checkInt(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    lua_settop(L, 3);
    const int count = static_cast<int>(lua_objlen(L, 2));
    // Tested before an entry is encoded, so an oversized list costs no encoding and reaches
    // nobody.
    if (count > 8192)
        return 0;
    SendPacket* packet = encodeForSend(L, messageId);
    if (!packet)
        return 0;
    ServerLinkSession& s = session(L);
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, 2, i);
        // A list element that is not a number raises an error here. The packet has not been queued
        // yet, so none of the listed objects receives it.
        const int objectId = checkInt(L, -1);
        lua_pop(L, 1);
        const Obj* obj = s.ids().lookup(objectId);
        // Objects without a connection are passed over. When addTarget refuses one, the rest of
        // the list is dropped, but the targets already added still get the message.
        if (hasConnection(obj) && !packet->addTarget(obj->fd))
            break;
    }
    queueIfAddressed(L, packet);
    return 0;
}

int worldBroadcast(lua_State* L)
{
    const int messageId = checkInt(L, 1);
    lua_settop(L, 2);
    SendPacket* packet = encodeForSend(L, messageId);
    if (!packet)
        return 0;
    // The marker stands in place of a target list. The local client is reached only while
    // connection 0 has a bound object, which bind and unbind keep track of.
    packet->count = SendPacket::kEveryone;
    session(L).link().queueSend();
    return 0;
}

// ---- objects and connections

Obj* objectArg(lua_State* L, int index)
{
    return session(L).ids().lookup(checkInt(L, index));
}

int createObj(lua_State* L)
{
    const int type = static_cast<int16_t>(checkInt(L, 1));
    const int fd = checkInt(L, 2);
    ServerLinkSession& s = session(L);
    Obj* obj = s.pool().take();
    if (!obj) {
        // Every id is taken: nothing is made or kept.
        lua_pushinteger(L, -1);
        return 1;
    }
    if (obj->scene) {
        // Still in a scene: not usable, and its place goes back.
        s.pool().release(obj->poolIndex);
        lua_pushinteger(L, -1);
        return 1;
    }
    obj->type = type;
    obj->fd = fd;
    // Other types keep the number in obj->fd without a binding, so sends by object id still use
    // it.
    if (obj->bindsConnection() && fd >= 0)
        s.bind(fd, obj);
    lua_pushinteger(L, obj->id);
    return 1;
}

int releaseObj(lua_State* L)
{
    ServerLinkSession& s = session(L);
    Obj* obj = objectArg(L, 1);
    if (!obj)
        return 0;
    // The scene is left while the object still has its id, type and connection, since reset comes
    // later.
    if (obj->scene && s.leaveScene)
        s.leaveScene(*obj);
    if (obj->bindsConnection() && obj->fd != -1)
        s.unbind(obj->fd, obj);
    // Read before reset, so that giving the place back does not depend on what reset leaves in the
    // object.
    const int poolIndex = obj->poolIndex;
    obj->reset();
    s.pool().release(poolIndex);
    return 0;
}

int cleanFD(lua_State* L)
{
    Obj* obj = objectArg(L, 1);
    if (obj && obj->type == Obj::HUMAN && obj->fd != -1) {
        session(L).unbind(obj->fd, obj);
        // With -1 here a later _ReleaseObj skips the unbinding, and sends to this object find no
        // connection.
        obj->fd = -1;
    }
    return 0;
}

int getFD(lua_State* L)
{
    const Obj* obj = session(L).ids().lookup(nearestInt(L, 1));
    lua_pushinteger(L, obj && obj->type == Obj::HUMAN ? obj->fd : -1);
    return 1;
}

int getIP(lua_State* L)
{
    Obj* obj = session(L).ids().lookup(nearestInt(L, 1));
    if (!obj || obj->type != Obj::HUMAN) {
        lua_pushnil(L);
        return 1;
    }
    // The one client is in this process: it has no socket, so no address.
    if (obj->ipText[0] == '\0')
        std::strncpy(obj->ipText, "0.0.0.0", sizeof obj->ipText - 1);
    lua_pushstring(L, obj->ipText);
    return 1;
}

int getObjType(lua_State* L)
{
    const Obj* obj = objectArg(L, 1);
    lua_pushinteger(L, obj ? obj->type : -1);
    return 1;
}

// The status moves one way, from CREATED to LOGGED_IN here and on to READY in _SetObjReady. A
// repeated or early call changes nothing and returns false. Setting the type to HUMAN is what lets
// _GetFD, _GetIP and _CleanFD accept the object.
int setObjLogined(lua_State* L)
{
    Obj* obj = session(L).ids().lookup(lenientInt(L, 1));
    const bool changed = obj && obj->status == Obj::CREATED;
    if (changed) {
        obj->status = Obj::LOGGED_IN;
        obj->type = Obj::HUMAN;
    }
    lua_pushboolean(L, changed);
    return 1;
}

int setObjReady(lua_State* L)
{
    Obj* obj = session(L).ids().lookup(lenientInt(L, 1));
    const bool changed = obj && obj->status == Obj::LOGGED_IN;
    if (changed)
        obj->status = Obj::READY;
    lua_pushboolean(L, changed);
    return 1;
}

int updateCharCacheAttr(lua_State* L)
{
    const int id = checkInt(L, 1);
    const int index = checkInt(L, 2);
    const int value = checkInt(L, 3);
    ServerLinkSession& s = session(L);
    Obj* obj = s.ids().lookup(id);
    if (!obj) {
        std::fprintf(s.server().err(), "invalid objId:%d\n", id);
        return 0;
    }
    // Types 0 to 6 and 8 store attributes; for type 7 the value is not stored, though the cell
    // step below may still run.
    const bool attrType = (obj->type >= 0 && obj->type <= 6) || obj->type == 8;
    if (attrType && index >= 0 && index < Obj::kAttrCount)
        obj->attr[index] = value;
    // Looks at the low 16 bits alone, so index 65543 (0x10007) counts as 7. This test is separate
    // from the storing above and does not depend on the object's type.
    const int low = index & 0xFFFF;
    if ((low == 0 || low == 7) && obj->scene && s.blockCell)
        s.blockCell(*obj, value != 0);
    return 0;
}

int getMonsterObserverNum(lua_State* L)
{
    const Obj* obj = objectArg(L, 1);
    // An unknown id returns no value, unlike _GetObjType, which returns -1.
    if (!obj)
        return 0;
    lua_pushinteger(L, obj->observerCount);
    return 1;
}

const luaL_Reg kGlobals[] = {
    {"_SendHttpRequest", scriptGuarded<sendHttpRequest>},
    {"_SetServerInfo", scriptGuarded<setServerInfo>},
    {"_SetCrossServerInfo", scriptGuarded<setCrossServerInfo>},
    {"_SetHashPk", scriptGuarded<setHashPk>},
    {"_SetPkLimit", scriptGuarded<setPkLimit>},
    {"_ProtoTemplateToTree", scriptGuarded<protoTemplateToTree>},
    {"_CreateObj", scriptGuarded<createObj>},
    {"_ReleaseObj", scriptGuarded<releaseObj>},
    {"_CleanFD", scriptGuarded<cleanFD>},
    {"_GetFD", scriptGuarded<getFD>},
    {"_GetIP", scriptGuarded<getIP>},
    {"_GetObjType", scriptGuarded<getObjType>},
    {"_SetObjLogined", scriptGuarded<setObjLogined>},
    {"_SetObjReady", scriptGuarded<setObjReady>},
    {"_UpdateCharCacheAttr", scriptGuarded<updateCharCacheAttr>},
    {"_GetMonsterObserverNum", scriptGuarded<getMonsterObserverNum>},
    {"_ReadMsg", scriptGuarded<readMsg>},
    {"_SendMsg", scriptGuarded<sendMsg>},
    {"_SendMsgByFD", scriptGuarded<sendMsgByFD>},
    {"_UserBroadcast", scriptGuarded<userBroadcast>},
    {"_WorldBroadcast", scriptGuarded<worldBroadcast>},
};

}  // namespace

void registerServerLinkScriptApi(lua_State* L, const std::shared_ptr<ServerLink>& link)
{
    Server* server = Server::of(L);
    if (!server || !link)
        return;
    void* memory = lua_newuserdata(L, sizeof(SessionHolder));
    // Built before the metatable is attached, so __gc cannot run on a holder that is not
    // constructed yet.
    SessionHolder* holder = new (memory) SessionHolder{link, std::make_shared<ServerLinkSession>(*server, *link)};
    lua_newtable(L);
    lua_pushcfunction(L, holderGc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    for (const luaL_Reg& global : kGlobals) {
        // Each closure gets its own reference to the one holder; the original stays on the stack
        // until the registry takes it below.
        lua_pushvalue(L, -1);
        lua_pushcclosure(L, global.func, 1);
        lua_setglobal(L, global.name);
    }
    // Kept by the registry, so the session lives until the state closes.
    lua_setfield(L, LUA_REGISTRYINDEX, kSessionKey);
    ServerLinkSession* session = holder->session.get();
    // The step keeps a plain pointer. It stays valid because the registry holds the holder and
    // holderGc refuses to empty it before the server is closing.
    server->addTurnStep([session] { session->dispatchNetEvents(); });
}

std::shared_ptr<ServerLinkSession> serverLinkSessionOf(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kSessionKey);
    auto* holder = static_cast<SessionHolder*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // A missing registry entry reads as a null holder. Once holderGc has emptied the holder, the
    // session returned is null as well.
    return holder ? holder->session : nullptr;
}

int serverLinkCheckInt(lua_State* L, int index)
{
    return checkInt(L, index);
}

int serverLinkLenientInt(lua_State* L, int index)
{
    return lenientInt(L, index);
}
