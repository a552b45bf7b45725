// Messages per second the server's dispatch hands to a trivial MsgDispatch,
// the client's send thread pushing as fast as the rings take them: the
// bounded dispatch turn must not cost throughput when the script keeps up.
// Also a script that cannot keep up (a millisecond per message), where the
// figure is how often TimerDispatch still comes.
//
// The reference is the same program built from the dispatch before the turn
// was bounded (bench/server_dispatch/run.sh builds both and runs them in
// turn). A plain program: it prints its figures and exits.
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchServerFolder.h"
#include "bench/support/ResidentMemory.h"
#include "core/EngineModules.h"
#include "link/LinkPeer.h"
#include "server/core/ServerThread.h"
#include "server/link/ServerLink.h"
#include "server/link/ServerLinkModule.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kServerScript = R"lua(
function check_memory_signal(mb) return false end
function Connect2AllGameSvr() end
_SetHashPk(601, 1)
_SetHashPk(602, 1)
_SetPkLimit(601, 0, 100)
_ProtoTemplateToTree(603, {{"n", "INT", 1}, {"t", "INT", 1}})
local sunk = 0
local timers = 0
function TimerDispatch(now) timers = timers + 1 end
function MsgDispatch(id, msgId)
  sunk = sunk + 1
  if msgId == 602 then
    local until_ = os.clock() + 0.001
    while os.clock() < until_ do end
  end
end
function cmd_str_signal(text)
  _SendMsgByFD(603, 0, {n = sunk, t = timers})
end
function save_db_signal()
  local f = io.open("counts.txt", "w")
  f:write(sunk, " ", timers, "\n")
  f:close()
end
_SetServerInfo(0, 0, "localhost", 0, 1)
)lua";

std::vector<uint8_t> batchOf(uint16_t messageId, int count)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        const uint8_t frame[8] = {
            8, 0, static_cast<uint8_t>(messageId), static_cast<uint8_t>(messageId >> 8), static_cast<uint8_t>(i), 0,
            0, 0};
        bytes.insert(bytes.end(), frame, frame + 8);
    }
    return bytes;
}

void push(LinkPeer& peer, const std::vector<uint8_t>& bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const int taken = peer.pushRecvData(bytes.data() + at, static_cast<int>(bytes.size() - at));
        if (taken <= 0)
            std::abort();
        at += static_cast<size_t>(taken);
    }
}

// Asks the script (through a console command, which runs between turns)
// how many messages it has handled and how often TimerDispatch came.
void askCounts(ServerThread& server, LinkPeer& peer, long& handled, long& timers)
{
    server.signals().pushCommand("count");
    const int length = peer.popSendPacket();
    if (length != 12)
        std::abort();
    const uint8_t* data = peer.linkBuffer();
    handled = static_cast<long>(data[4] | (data[5] << 8) | (data[6] << 16) | (static_cast<uint32_t>(data[7]) << 24));
    timers = static_cast<long>(data[8] | (data[9] << 8) | (data[10] << 16) | (static_cast<uint32_t>(data[11]) << 24));
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* label = argc > 1 ? argv[1] : "bounded";
    BenchServerFolder dir("dispatch", kServerScript);
    EngineModules modules;
    registerServerLinkModule(modules);
    std::shared_ptr<LinkPeer> peer = modules.find<LinkPeerService>()->peer;
    if (!peer->attach())
        return 1;
    const long residentBefore = residentKiB();

    ServerThread server;
    ServerOptions options;
    options.consoleFd = -1;
    options.scriptPackages = modules.serverScriptPackages();
    if (!server.start(dir.folder(), std::move(options)))
        return 1;
    while (!static_cast<ServerLink&>(*peer).ringsReady())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Trivial handler: as many messages as the send thread can push.
    const int perBatch = 256;
    const std::vector<uint8_t> fast = batchOf(601, perBatch);
    long handled = 0;
    long timers = 0;
    askCounts(server, *peer, handled, timers);
    const long total = 2000000;
    const Clock::time_point started = Clock::now();
    for (long sent = 0; sent < total; sent += perBatch)
        push(*peer, fast);
    long done = 0;
    do
        askCounts(server, *peer, done, timers);
    while (done - handled < total);
    const double fastSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    const long residentFast = residentKiB();

    // A script a millisecond per message, 50 messages every 16 ms, then a
    // stop while the flood goes on: how often TimerDispatch (every 28 ms
    // when the loop keeps its turns) still came, and when the stop was
    // answered (its save writes the counts).
    long timersBefore = 0;
    askCounts(server, *peer, handled, timersBefore);
    const std::vector<uint8_t> slow = batchOf(602, 50);
    std::atomic<bool> flooding{true};
    std::thread client([&] {
        while (flooding.load()) {
            size_t at = 0;
            while (at < slow.size() && flooding.load()) {
                const int taken = peer->pushRecvData(slow.data() + at, static_cast<int>(slow.size() - at));
                if (taken <= 0)
                    break;
                at += static_cast<size_t>(taken);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    });
    const Clock::time_point floodStarted = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const Clock::time_point stopAsked = Clock::now();
    bool stopped = server.stopWithin(std::chrono::milliseconds(1000));
    const double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - stopAsked).count();
    const double floodSeconds = std::chrono::duration<double>(Clock::now() - floodStarted).count();
    flooding.store(false);
    peer->cancel();
    client.join();
    if (!stopped)
        stopped = server.waitStopped(std::chrono::seconds(30));
    long slowHandled = 0;
    long timersAfter = 0;
    std::ifstream counts("counts.txt");
    counts >> slowHandled >> timersAfter;
    std::printf(
        "%s: trivial handler %.0f messages/s (%ld in %.2f s); resident %ld KB before the server, %ld KB "
        "after\n",
        label, static_cast<double>(total) / fastSeconds, total, fastSeconds, residentBefore, residentFast);
    std::printf(
        "%s: 1 ms handler, 50 messages per 16 ms: %.1f TimerDispatch/s (28 ms period: 35.7/s), %ld "
        "handled in %.1f s, stop %s in %.0f ms\n",
        label, static_cast<double>(timersAfter - timersBefore) / floodSeconds, slowHandled - handled, floodSeconds,
        stopMs <= 1000 ? "answered" : "not answered", stopMs);
    std::fflush(stdout);
    // A server thread that never ended cannot be joined.
    std::_Exit(stopped ? 0 : 2);
}
