/*
 * Lets a test act as the client of a live server. startServer() writes the script into a temporary
 * folder and waits until the link's rings are ready; push() and pop() then carry frames each way,
 * and waitForEvents() polls the file the script writes through note(). The peer is attached before
 * the server starts, and TearDown detaches it only once the server has stopped.
 */
#pragma once

// The server's world driven through the real server threads: the fixture
// starts a server on a script, plays the client's link threads, and reads
// the lines the script notes.

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../core/ServerTestSupport.h"
#include "core/EngineModules.h"
#include "link/LinkPeer.h"
#include "server/core/ServerThread.h"
#include "server/link/ServerLink.h"
#include "server/link/ServerLinkModule.h"
#include "server/world/ServerWorldModule.h"

namespace world_script {

using namespace std::chrono_literals;

// The empty handlers are defaults: a test's script runs after them and replaces one by defining it
// again. note() closes the file on each call, so a finished line can be read at once.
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
function MsgDispatch(id, msgId) end
function DoAI(id) end
for id = 1, 700 do _SetHashPk(id, 1) end
_SetPkLimit(1, 0, 100)
)lua";

using Bytes = std::vector<uint8_t>;

// The length counts the 4 header bytes, low byte first: frame(300, {1}) gives 8, 0, 44, 1, then 1,
// 0, 0, 0. It has 16 bits, so at most 16382 ints fit.
inline Bytes frame(uint16_t messageId, const std::vector<int32_t>& ints = {})
{
    const size_t length = ints.size() * 4 + 4;
    Bytes bytes = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(messageId),
                   static_cast<uint8_t>(messageId >> 8)};
    for (int32_t v : ints)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return bytes;
}

// Gives -1 for a frame shorter than its header, such as the empty one pop() returns on a timeout.
inline int messageIdOf(const Bytes& frame)
{
    return frame.size() < 4 ? -1 : frame[2] | frame[3] << 8;
}

// A frame too short for the int gives 0, the same as a stored 0. The offset is in bytes, so the
// second int is at 4.
inline int32_t intAt(const Bytes& frame, size_t payloadOffset)
{
    int32_t value = 0;
    if (frame.size() >= 4 + payloadOffset + 4)
        std::memcpy(&value, frame.data() + 4 + payloadOffset, 4);
    return value;
}

// The server's world through its real threads: the server thread runs the
// scripts, the test plays the client's link threads.
class ServerWorldScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerServerLinkModule(modules);
        registerServerWorldModule(modules);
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
        writeFile(dir.path() + "/server/Server.lua",
                  std::string(kBaseScript) + script + "\n_SetServerInfo(1, 2, \"local\", 3, 0)\n");
        writeFile(dir.path() + "/server/Renew.lua", "");
        ServerOptions options;
        options.consoleFd = -1;
        options.out = out.file();
        options.err = err.file();
        options.scriptPackages = modules.serverScriptPackages();
        ASSERT_TRUE(server.start(dir.folder(), std::move(options)));
        ASSERT_TRUE(waitFor([&] { return static_cast<ServerLink&>(*peer).ringsReady(); }, 30000ms));
    }

    int push(const Bytes& bytes) { return peer->pushRecvData(bytes.data(), static_cast<int>(bytes.size())); }

    Bytes pop(std::chrono::milliseconds timeout = 30000ms)
    {
        // popSendPacket() can block, so it runs on a thread of its own and the wait here can time
        // out.
        std::future<int> length = std::async(std::launch::async, [&] { return peer->popSendPacket(); });
        if (length.wait_for(timeout) != std::future_status::ready) {
            peer->cancel();
            // Joins the cancelled call before the peer is detached; attaching again readies the
            // link for later calls.
            length.get();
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
        // The whole file must match: expected holds every line noted so far, each with its
        // newline.
        return waitFor([&] { return events() == expected; }, 30000ms);
    }

    EngineModules modules;
    std::shared_ptr<LinkPeer> peer;
    // Declared before the streams because their paths are built from it.
    TempWorkingFolder dir;
    ServerThread server;
    CapturedStream out{dir.path() + "/stdout.txt"};
    CapturedStream err{dir.path() + "/stderr.txt"};
};

}  // namespace world_script
