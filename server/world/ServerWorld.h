#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "server/world/AOI.h"
#include "server/world/LinkPacketSink.h"

class Server;
class ServerLinkSession;
struct RecvMsg;

// The world of one server run: its maps and scenes on the link's objects,
// the movement and AI ticks, and the players' move and stop requests.
class ServerWorld {
public:
    ServerWorld(Server& server, std::shared_ptr<ServerLinkSession> session);
    ~ServerWorld();
    ServerWorld(const ServerWorld&) = delete;
    ServerWorld& operator=(const ServerWorld&) = delete;

    Server& server() const { return mServer; }
    ServerLinkSession& session() const { return *mSession; }
    AOI& aoi() { return mAOI; }
    // Where the scans put their results: reserved once for the largest limit.
    std::vector<int32_t>& scanBuffer() { return mScanBuffer; }

    // Every moving object of every scene, each scene's list from the last
    // object to the first.
    void moveTick(int64_t elapsedMicros) { moveScenes(mAOI, elapsedMicros); }
    // DoAI for the non-player objects, in the same order.
    void aiTick();
    // The two walks over the scenes on their own (benchmarks run them
    // without a server): think is called with the id of every object that
    // thinks, and may take objects out of their scene.
    static void moveScenes(AOI& aoi, int64_t elapsedMicros);
    static void thinkScenes(AOI& aoi, const std::function<void(int id)>& think);
    // Messages 101 (move) and 105 (stop) from a client.
    void cgMove(RecvMsg& message);
    void cgStopMove(RecvMsg& message);

private:
    // The object bound to the message's connection when it is in a scene;
    // null (with its line) otherwise.
    Obj* moverOf(const RecvMsg& message, const char* handler);
    void callDoMoveBreak(int id);

    Server& mServer;
    std::shared_ptr<ServerLinkSession> mSession;
    LinkPacketSink mSink;
    AOI mAOI;
    std::vector<int32_t> mScanBuffer;
};
