#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "server/link/FD2Obj.h"
#include "server/link/ObjIDManager.h"
#include "server/link/ObjPool.h"
#include "server/link/ProtoTemplateTable.h"
#include "server/link/RecvMsg.h"
#include "server/link/SendPacket.h"

class Server;
class ServerLink;
struct lua_State;

// What the link keeps for one server run, on the server thread: message
// templates, the object pool with its ids and connection table, the current
// message, and the dispatch of queued messages to the script. Made when the
// server state opens the link's package, ended when the state closes.
class ServerLinkSession {
public:
    static constexpr int kMoveMessage = 101;
    static constexpr int kStopMoveMessage = 105;
    static constexpr int kObjectIdMessages = 10000;

    ServerLinkSession(Server& server, ServerLink& link);
    ~ServerLinkSession();
    ServerLinkSession(const ServerLinkSession&) = delete;
    ServerLinkSession& operator=(const ServerLinkSession&) = delete;

    Server& server() { return mServer; }
    ServerLink& link() { return mLink; }
    ProtoTemplateTable& templates() { return mTemplates; }
    ObjIDManager& ids() { return mIds; }
    ObjPool& pool() { return mPool; }
    FD2Obj& fds() { return mFds; }

    // Work of one dispatch turn: it starts no message after this long.
    static constexpr std::chrono::milliseconds kDispatchBudget{4};

    // Takes the messages and close notices queued when it is called, oldest
    // first, to MsgDispatch (moves to the movement handler), and stops early
    // once kDispatchBudget has passed; the rest wait for the next turn.
    void dispatchNetEvents();
    // The message being (or last) dispatched; null before the first.
    RecvMsg* currentMessage() { return mHasCurrent ? &mCurrent : nullptr; }

    // What the world adds (scenes and movement): the handler of messages
    // 101 and 105, leaving the scene on release, and blocking or freeing the
    // occupancy cell under an object.
    std::function<void(RecvMsg&)> moveHandler;
    std::function<void(Obj&)> leaveScene;
    std::function<void(Obj&, bool block)> blockCell;

    // Encoding room for messages that are not queued (appearances), so they
    // are kept whether or not the send ring has room.
    SendPacket& scratch() { return *mScratch; }

    // Connection bindings; they keep the link's view of connection 0 true.
    bool bind(int fd, Obj* obj);
    bool unbind(int fd, const Obj* obj);
    Obj* objectOf(int fd) const { return mFds.lookup(fd); }

private:
    Server& mServer;
    ServerLink& mLink;
    ProtoTemplateTable mTemplates;
    ObjIDManager mIds;
    ObjPool mPool;
    FD2Obj mFds;
    std::unique_ptr<SendPacket> mScratch;
    RecvMsg mCurrent;
    // The move or stop-move message being handled; never the current one.
    RecvMsg mMove;
    bool mHasCurrent = false;
    bool mLogRegistered = false;
    int mErrorIoLog = -1;
};
