// Round trips and one-way rates of the in-process link, measured the way a
// game sees them: the main thread runs frames (scheduler ticks) and reads
// each packet in its SOCKET_DATA event, the server thread runs the real
// script. A plain program: it prints its figures and exits.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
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
#include "core/QXScheduler.h"
#include "platform/socket/SocketModule.h"
#include "platform/socket/Win32Socket.h"
#include "platform/win32/QXPlatformServices.h"
#include "server/core/ServerThread.h"
#include "server/link/ServerLinkModule.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kServerScript = R"lua(
function save_db_signal() end
function TimerDispatch(now) end
function check_memory_signal(mb) return false end
function Connect2AllGameSvr() end
for id = 600, 604 do _SetHashPk(id, 1) end
_SetPkLimit(600, 0, 100)
_ProtoTemplateToTree(600, {{"v", "INT", 1}})
_ProtoTemplateToTree(602, {{"n", "INT", 1}})
_ProtoTemplateToTree(603, {{"n", "INT", 1}})
_ProtoTemplateToTree(604, {{"n", "INT", 1}})
local sunk = 0
local message = {}
function MsgDispatch(id, msgId)
  if msgId == 601 then
    sunk = sunk + 1
  elseif msgId == 600 then
    _ReadMsg(600, message)
    _SendMsgByFD(600, 0, message)
  elseif msgId == 602 then
    _ReadMsg(602, message)
    for i = 1, message.n do _SendMsgByFD(603, 0, {n = i}) end
  elseif msgId == 604 then
    _SendMsgByFD(604, 0, {n = sunk})
  end
end
_SetServerInfo(0, 0, "localhost", 0, 1)
)lua";

struct Listener {
    void on(void* arg)
    {
        auto* socket = static_cast<QXSocket*>(static_cast<QXEvent*>(arg)->getTarget());
        socket->readUnsignedShort();
        last = socket->readUnsignedShort();
        value = socket->readInt();
        ++count;
    }
    QXFunction fn() { return QXFunction::fromMethod(this, &Listener::on); }
    int last = 0;
    int value = 0;
    long count = 0;
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    BenchServerFolder dir("link", kServerScript);
    QXScheduler scheduler;
    EngineModules modules;
    registerServerLinkModule(modules);
    registerSocketModule(modules);
    const long residentBefore = residentKiB();

    ServerThread server;
    ServerOptions options;
    options.consoleFd = -1;
    options.scriptPackages = modules.serverScriptPackages();
    server.start(dir.folder(), std::move(options));

    Win32Socket* socket = static_cast<Win32Socket*>(modules.find<QXSocketService>()->create());
    Listener listener;
    socket->addEventListener(QXEvent::SOCKET_DATA, listener.fn());
    scheduler.advance(16.0f);
    std::printf("(connect line from the socket) ");
    socket->connect("localhost", 7000);

    auto frame = [&] { scheduler.advance(1.0f); };
    auto sendFrame = [&](int messageId, int value) {
        socket->writeShort(8);
        socket->writeShort(messageId);
        socket->writeInt(value);
    };
    // A flush into a full outgoing ring keeps the bytes: wait for room.
    auto flush = [&] {
        while (socket->outgoingCount() >= Win32Socket::kOutgoingCapacity - 1)
            frame();
        socket->flush();
    };
    auto waitFor = [&](long count) {
        while (listener.count < count)
            frame();
    };

    // Warm-up: the server is up once the first echo comes back.
    sendFrame(600, 0);
    flush();
    waitFor(1);

    // Round trips: one echo at a time, flush to SOCKET_DATA.
    const int kEchoes = 10000;
    std::vector<double> trips;
    trips.reserve(kEchoes);
    for (int i = 0; i < kEchoes; ++i) {
        const long before = listener.count;
        const auto start = Clock::now();
        sendFrame(600, i);
        flush();
        waitFor(before + 1);
        trips.push_back(seconds(Clock::now() - start) * 1e3);
    }
    std::sort(trips.begin(), trips.end());
    std::printf("\nround trip over %d echoes: p50 %.3f ms, p99 %.3f ms, max %.3f ms (target p99 < 16.7 ms)\n", kEchoes,
                trips[trips.size() / 2], trips[trips.size() * 99 / 100], trips.back());

    // Client to server: 8-byte frames, 1000 to a flush, counted by the server.
    const long kUp = 500000;
    auto start = Clock::now();
    for (long sent = 0; sent < kUp;) {
        for (int i = 0; i < 1000 && sent < kUp; ++i, ++sent)
            sendFrame(601, 0);
        flush();
        frame();
    }
    long seen = 0;
    while (seen < kUp) {
        const long before = listener.count;
        sendFrame(604, 0);
        flush();
        waitFor(before + 1);
        seen = listener.value;
    }
    double elapsed = seconds(Clock::now() - start);
    std::printf("client -> server: %ld frames in %.3f s = %.0f frames/s (1000 frames a flush; target 100000/s)\n", kUp,
                elapsed, kUp / elapsed);

    // The same one frame to a flush.
    const long kUpSingle = 100000;
    start = Clock::now();
    for (long sent = 0; sent < kUpSingle; ++sent) {
        sendFrame(601, 0);
        flush();
    }
    for (;;) {
        const long before = listener.count;
        sendFrame(604, 0);
        flush();
        waitFor(before + 1);
        if (listener.value >= kUp + kUpSingle)
            break;
    }
    elapsed = seconds(Clock::now() - start);
    std::printf("client -> server: %ld packets of one frame in %.3f s = %.0f packets/s\n", kUpSingle, elapsed,
                kUpSingle / elapsed);

    // Server to client: the server sends batches of 500 in one turn; each
    // arrives as its own packet and event. First one batch at a time, the
    // next asked for once the last has arrived.
    const int kBatch = 500;
    const int kBatches = 400;
    start = Clock::now();
    for (int b = 0; b < kBatches; ++b) {
        const long before = listener.count;
        sendFrame(602, kBatch);
        flush();
        waitFor(before + kBatch);
    }
    elapsed = seconds(Clock::now() - start);
    std::printf(
        "server -> client, one batch at a time: %d packets in %.3f s = %.0f packets/s (a round trip per "
        "batch)\n",
        kBatch * kBatches, elapsed, kBatch * kBatches / elapsed);

    // The same stream with the next batches asked for while earlier ones
    // are still on their way: the one-way rate without a round trip per
    // batch. At most `window` packets are asked for and not yet delivered.
    auto stream = [&](int batches, long window, bool paced) {
        const long total = static_cast<long>(kBatch) * batches;
        const long first = listener.count;
        long asked = 0;
        auto nextFrame = Clock::now();
        const auto began = Clock::now();
        while (listener.count - first < total) {
            while (asked < total && asked - (listener.count - first) + kBatch <= window) {
                sendFrame(602, kBatch);
                asked += kBatch;
            }
            flush();
            if (paced) {
                nextFrame += std::chrono::microseconds(16667);
                std::this_thread::sleep_until(nextFrame);
            }
            frame();
        }
        return total / seconds(Clock::now() - began);
    };
    std::printf(
        "server -> client, streamed: %.0f packets/s (%d batches of %d, at most %d asked ahead, frames as fast "
        "as they run; target 100000/s)\n",
        stream(kBatches, 4 * kBatch, false), kBatches, kBatch, 4 * kBatch);
    // At 60 frames a second every packet of a frame's worth must wait in the
    // incoming ring: the ring's capacity bounds this rate.
    std::printf(
        "server -> client, streamed at 60 frames/s: %.0f packets/s (%d batches of %d, at most %d asked "
        "ahead; the incoming ring holds %d)\n",
        stream(kBatches / 2, 8 * kBatch, true), kBatches / 2, kBatch, 8 * kBatch, Win32Socket::kIncomingCapacity - 1);

    // Idle: connected with no traffic, frames at 60 per second.
    auto idleCpu = [&](double wall) {
        const double cpu0 = cpuSeconds();
        const auto until = Clock::now() + std::chrono::duration<double>(wall);
        while (Clock::now() < until) {
            frame();
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
        return (cpuSeconds() - cpu0) / wall * 100.0;
    };
    const double connectedIdle = idleCpu(3.0);
    std::printf("resident memory: %ld kB (before the server: %ld kB)\n", residentKiB(), residentBefore);
    socket->close();
    const double closedIdle = idleCpu(3.0);
    std::printf(
        "idle CPU of the process at 60 frames/s: %.2f%% connected, %.2f%% closed; the link threads add "
        "%.2f%% (they sleep until woken, at most 100 ms)\n",
        connectedIdle, closedIdle, connectedIdle - closedIdle);
    std::printf("link threads left after close: %d\n", socket->linkThreadsRunning() ? 2 : 0);

    delete socket;
    server.stop();
    return 0;
}
