#include "server/link/ServerLinkSession.h"

#include <chrono>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "server/core/LogThread.h"
#include "server/core/Server.h"
#include "server/core/ServerSignals.h"
#include "server/link/ServerLink.h"

ServerLinkSession::ServerLinkSession(Server& server, ServerLink& link)
    : mServer(server),
      mLink(link),
      mTemplates(server.out()),
      mPool(mIds),
      mFds(server.out(), server.err()),
      mScratch(new SendPacket())
{
    std::memset(&mCurrent, 0, sizeof mCurrent);
    std::memset(&mMove, 0, sizeof mMove);
    const int64_t steadyNow =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    ServerSignals* signals = &server.signals();
    mLink.serveRun(
        server.out(), [signals] { signals->wake(); }, steadyNow - server.serverTime());
    mLink.setLocalBound(false);
}

ServerLinkSession::~ServerLinkSession()
{
    mLink.setLocalBound(false);
    mLink.endRun();
}

bool ServerLinkSession::bind(int fd, Obj* obj)
{
    if (!mFds.bind(fd, obj))
        return false;
    if (fd == ServerLink::kLocalFd)
        mLink.setLocalBound(true);
    return true;
}

bool ServerLinkSession::unbind(int fd, const Obj* obj)
{
    if (!mFds.unbind(fd, obj))
        return false;
    if (fd == ServerLink::kLocalFd)
        mLink.setLocalBound(false);
    return true;
}

void ServerLinkSession::dispatchNetEvents()
{
    if (!mLogRegistered) {
        mLogRegistered = true;
        mErrorIoLog = mServer.logWriter().registerFirstFree("./log/error_io");
    }
    lua_State* L = mServer.state();
    // One bounded pass: the entries queued when the turn began, and only as
    // many as the time budget allows. A client sending faster than the
    // script handles its messages refills the ring as the dispatch empties
    // it; taking those too would keep the loop here, and its timers, console
    // commands, saves and stop would never come round. What is left waits
    // in the rings, in order, for the next turn (the rings never grow, so
    // the client's thread waits for room as before).
    const uint64_t lastQueued = mLink.lastStamp();
    const auto started = std::chrono::steady_clock::now();
    while (const RecvMsg* next = mLink.peekNext()) {
        if (next->seq > lastQueued)
            break;
        if (std::chrono::steady_clock::now() - started >= kDispatchBudget) {
            // Not idle: the loop comes back at once for the rest.
            mServer.signals().wake();
            break;
        }
        // Moves go to their handler and never become the current message:
        // _ReadMsg keeps reading the last message the script was given.
        // Copies: the ring slot goes back to the client's thread at once,
        // and nothing reads memory that is being refilled.
        if (next->msgId == kMoveMessage || next->msgId == kStopMoveMessage) {
            std::memcpy(&mMove, next, sizeof mMove);
            mLink.popNext();
            if (moveHandler)
                moveHandler(mMove);
            continue;
        }
        std::memcpy(&mCurrent, next, sizeof mCurrent);
        mHasCurrent = true;
        mLink.popNext();
        int id = mCurrent.fd;
        if (mCurrent.msgId >= kObjectIdMessages) {
            const Obj* obj = mFds.lookup(mCurrent.fd);
            id = obj ? obj->id : -1;
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, mServer.refMsgDispatch);
        lua_pushinteger(L, id);
        lua_pushinteger(L, mCurrent.msgId);
        std::string error;
        if (!mServer.protectedCall(2, 0, &error)) {
            std::fprintf(mServer.out(), "%s\n", mServer.codePage().toConsoleText(error).c_str());
            std::fflush(mServer.out());
            mServer.logWriter().writeCLog(mErrorIoLog, error.c_str());
        }
    }
}
