#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../core/ServerTestSupport.h"
#include "core/EngineModules.h"
#include "link/LinkPeer.h"
#include "server/core/ServerThread.h"
#include "server/db/DBModule.h"
#include "server/link/ServerLink.h"
#include "server/link/ServerLinkModule.h"

// The server's link driven through its real threads: the server thread runs
// the scripts, the test plays the client's two link threads.
using namespace std::chrono_literals;

inline const char* const kBaseScript = R"lua(
function note(...)
  local parts = {}
  for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end
  local f = io.open("events.txt", "a")
  f:write(table.concat(parts, " "), "\n")
  f:close()
end
function Connect2AllGameSvr() end
function save_db_signal() end
function cmd_str_signal(text) end
function check_memory_signal(mb) return false end
function TimerDispatch(now) end
)lua";

using Bytes = std::vector<uint8_t>;

inline Bytes frame(uint16_t messageId, const Bytes& payload = {})
{
    // Sized once and filled in place: growing a four-byte header by insert
    // trips a false out-of-bounds warning in optimised builds.
    const size_t length = payload.size() + 4;
    Bytes bytes(length);
    bytes[0] = static_cast<uint8_t>(length);
    bytes[1] = static_cast<uint8_t>(length >> 8);
    bytes[2] = static_cast<uint8_t>(messageId);
    bytes[3] = static_cast<uint8_t>(messageId >> 8);
    std::copy(payload.begin(), payload.end(), bytes.begin() + 4);
    return bytes;
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ServerLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A module set of its own per case: each gets a fresh link, as a
        // fresh engine would.
        registerServerLinkModule(modules);
        registerServerDBModule(modules);
        peer = modules.find<LinkPeerService>()->peer;
        ASSERT_TRUE(peer->attach());
    }

    void TearDown() override
    {
        peer->cancel();
        server.stop();
        peer->detach();
    }

    void startServer(const std::string& script)
    {
        // The rings last, once the limits are set: the client's frames flow
        // from then on.
        writeFile(dir.path() + "/server/Server.lua",
                  std::string(kBaseScript) + script + "\n_SetServerInfo(1, 2, \"local\", 3, 0)\n");
        writeFile(dir.path() + "/server/Renew.lua", "");
        ServerOptions options;
        options.consoleFd = -1;
        options.out = out.file();
        options.err = err.file();
        options.scriptPackages = modules.serverScriptPackages();
        ASSERT_TRUE(server.start(dir.folder(), std::move(options)));
        // Sanitizer builds start slowly: the waits end as soon as things hold.
        ASSERT_TRUE(waitFor([&] { return static_cast<ServerLink&>(*peer).ringsReady(); }, 30000ms));
    }

    int push(const Bytes& bytes) { return peer->pushRecvData(bytes.data(), static_cast<int>(bytes.size())); }

    // The next frame for the client, or nothing within the time.
    Bytes pop(std::chrono::milliseconds timeout = 30000ms)
    {
        std::future<int> length = std::async(std::launch::async, [&] { return peer->popSendPacket(); });
        if (length.wait_for(timeout) != std::future_status::ready) {
            peer->cancel();
            length.get();
            // Ready for the next pop: cancelling lasts until the next attach.
            peer->detach();
            peer->attach();
            return {};
        }
        const int n = length.get();
        return Bytes(peer->linkBuffer(), peer->linkBuffer() + std::max(n, 0));
    }

    std::string events() const { return readFile(dir.path() + "/events.txt"); }
    bool waitForEvents(const std::string& expected)
    {
        return waitFor([&] { return events() == expected; }, 30000ms);
    }

    EngineModules modules;
    std::shared_ptr<LinkPeer> peer;
    TempWorkingFolder dir;
    ServerThread server;
    CapturedStream out{dir.path() + "/stdout.txt"};
    CapturedStream err{dir.path() + "/stderr.txt"};
};

// Every id from 1 to 600 (and 20000) allowed without a rate limit.
inline const char* const kAllowAll = R"lua(
for id = 1, 600 do _SetHashPk(id, 1) end
_SetHashPk(20000, 2)
_SetPkLimit(1, 0, 100)
_SetPkLimit(20000, 0, 100)
)lua";

// A client that sends faster than a slow script handles its messages.
class FloodingClient {
public:
    // Sends the message 50 times a frame (every 16 ms) until stopped.
    FloodingClient(LinkPeer& peer, const Bytes& message) : mPeer(peer), mFrameLength(message.size())
    {
        Bytes batch;
        for (int i = 0; i < 50; ++i)
            batch = batch + message;
        mThread = std::thread([this, batch] { run(batch); });
    }
    ~FloodingClient() { stop(); }
    // Cancels the link: the thread may be waiting for room in a full ring
    // that nothing empties any more.
    void stop()
    {
        mStop.store(true);
        mPeer.cancel();
        if (mThread.joinable())
            mThread.join();
    }
    long sent() const { return mSent.load(); }

private:
    void run(const Bytes& batch)
    {
        while (!mStop.load()) {
            // A frame's worth, handed over whole as the send thread does:
            // it waits for room in a full ring.
            size_t at = 0;
            while (at < batch.size() && !mStop.load()) {
                const int taken = mPeer.pushRecvData(batch.data() + at, static_cast<int>(batch.size() - at));
                if (taken > 0) {
                    at += static_cast<size_t>(taken);
                    mSent.fetch_add(static_cast<long>(static_cast<size_t>(taken) / mFrameLength));
                } else {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }

    LinkPeer& mPeer;
    size_t mFrameLength;
    std::atomic<bool> mStop{false};
    std::atomic<long> mSent{0};
    std::thread mThread;
};
