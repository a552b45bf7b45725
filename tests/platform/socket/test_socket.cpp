#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../../server/core/ServerTestSupport.h"
#include "core/EngineModules.h"
#include "core/QXScheduler.h"
#include "platform/socket/SocketModule.h"
#include "platform/socket/Win32Socket.h"
#include "platform/win32/QXPlatformServices.h"
#include "server/core/ServerThread.h"
#include "server/link/ServerLinkModule.h"

using namespace std::chrono_literals;

namespace {

// The server echoes message 600 and answers 601 with three messages in one
// turn; 602 goes to a connection nobody holds, five times, then to us; 603
// asks for that many numbered messages in one turn, counting on from the
// last request.
const char* const kServerScript = R"lua(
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
for id = 1, 700 do _SetHashPk(id, 1) end
_SetPkLimit(1, 0, 100)
_ProtoTemplateToTree(600, {{"v", "INT", 1}, {"text", "CHAR", 64}})
_ProtoTemplateToTree(601, {{"n", "INT", 1}})
_ProtoTemplateToTree(602, {{"n", "INT", 1}})
_ProtoTemplateToTree(603, {{"n", "INT", 1}})
_ProtoTemplateToTree(1, {{"reason", "CHAR", 1}})
local numbered = 0
function MsgDispatch(id, msgId)
  local m = {text = {}}
  _ReadMsg(msgId, m)
  if msgId == 600 then
    _SendMsgByFD(600, 0, m)
  elseif msgId == 601 then
    for n = 1, 3 do _SendMsgByFD(601, 0, {n = n}) end
  elseif msgId == 602 then
    for n = 1, 5 do _SendMsgByFD(602, 5, {n = n}) end
    _SendMsgByFD(602, 0, {n = 6})
  elseif msgId == 603 then
    for _ = 1, m.n do
      numbered = numbered + 1
      _SendMsgByFD(603, 0, {n = numbered})
    end
  end
  note(id, msgId, m.reason)
end
-- 604 starts a flood of numbered messages, 400 every timer turn (about
-- 14,000 a second); 605 ends it.
local flooding = false
local previousDispatch = MsgDispatch
function MsgDispatch(id, msgId)
  if msgId == 604 then flooding = true elseif msgId == 605 then flooding = false end
  previousDispatch(id, msgId)
end
function TimerDispatch(now)
  if flooding then
    for _ = 1, 400 do
      numbered = numbered + 1
      _SendMsgByFD(603, 0, {n = numbered})
    end
  end
end
_ProtoTemplateToTree(604, {{"n", "INT", 1}})
_ProtoTemplateToTree(605, {{"n", "INT", 1}})
-- Last: the client's frames flow once the rings exist.
_SetServerInfo(1, 2, "local", 3, 0)
)lua";

struct Recorder {
    void on(void* arg)
    {
        auto* event = static_cast<QXEvent*>(arg);
        auto* socket = static_cast<QXSocket*>(event->getTarget());
        types.push_back(event->getType());
        if (event->getType() == QXEvent::SOCKET_DATA) {
            positions.push_back(socket->receiveBuffer.getPosition());
            const uint8_t* data = socket->receiveBuffer.data();
            packets.emplace_back(data, data + socket->receiveBuffer.getLength());
        }
    }
    QXFunction fn() { return QXFunction::fromMethod(this, &Recorder::on); }

    std::vector<int> types;
    std::vector<uint32_t> positions;
    std::vector<std::vector<uint8_t>> packets;
};

// A listener slower than the server sends: each packet takes it about half
// a millisecond. It counts what one advance hands it and, should an advance
// go on past any bound, closes the socket so the test ends.
struct SlowListener {
    void on(void* arg)
    {
        auto* event = static_cast<QXEvent*>(arg);
        auto* socket = static_cast<QXSocket*>(event->getTarget());
        const uint8_t* data = socket->receiveBuffer.data();
        numbers.push_back(data[4] | data[5] << 8 | data[6] << 16 | data[7] << 24);
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
        while (std::chrono::steady_clock::now() < until) {
        }
        if (++inThisAdvance > 3 * Win32Socket::kIncomingCapacity)
            socket->close();
    }
    QXFunction fn() { return QXFunction::fromMethod(this, &SlowListener::on); }

    std::vector<int32_t> numbers;
    int inThisAdvance = 0;
};

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerServerLinkModule(modules);
        registerSocketModule(modules);
        socket.reset(static_cast<Win32Socket*>(modules.find<QXSocketService>()->create()));
        for (int type : {QXEvent::CONNECT, QXEvent::SOCKET_DATA, QXEvent::CLOSE})
            socket->addEventListener(type, recorder.fn());
        scheduler.advance(16.0f);
    }

    void TearDown() override
    {
        socket.reset();
        server.stop();
    }

    void startServer()
    {
        writeFile(dir.path() + "/server/Server.lua", kServerScript);
        writeFile(dir.path() + "/server/Renew.lua", "");
        ServerOptions options;
        options.consoleFd = -1;
        options.out = out.file();
        options.err = err.file();
        options.scriptPackages = modules.serverScriptPackages();
        ASSERT_TRUE(server.start(dir.folder(), std::move(options)));
    }

    // Writes one frame: header, an int and a text of the send buffer.
    void writeFrame(int messageId, int value, const std::string& text = "")
    {
        socket->writeShort(static_cast<int>(4 + 4 + 2 + text.size()));
        socket->writeShort(messageId);
        socket->writeInt(value);
        socket->writeUTF(text);
    }

    // Runs frames until the predicate holds.
    bool frameUntil(const std::function<bool()>& predicate)
    {
        return waitFor(
            [&] {
                scheduler.advance(16.0f);
                return predicate();
            },
            30000ms);
    }

    std::string events() const { return readFile(dir.path() + "/events.txt"); }

    QXScheduler scheduler;
    EngineModules modules;
    Recorder recorder;
    std::unique_ptr<Win32Socket> socket;
    TempWorkingFolder dir;
    ServerThread server;
    CapturedStream out{dir.path() + "/stdout.txt"};
    CapturedStream err{dir.path() + "/stderr.txt"};
};

}  // namespace

TEST_F(SocketTest, AnEchoArrivesAsOneEventOfItsSizeAndThreeFramesOfOneTurnInOneFrame)
{
    startServer();
    socket->connect("localhost", 7000);
    ASSERT_TRUE(socket->isConnected());
    EXPECT_EQ(recorder.types, std::vector<int>{QXEvent::CONNECT});

    writeFrame(600, 0x01020304, "hello");
    socket->flush();
    EXPECT_EQ(socket->sendBuffer.getPosition(), 0u);
    ASSERT_TRUE(frameUntil([&] { return recorder.packets.size() == 1; }));
    const std::vector<uint8_t> echo = {15, 0, 0x58, 0x02, 4, 3, 2, 1, 5, 0, 'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(recorder.packets[0], echo);
    EXPECT_EQ(socket->bytesAvailable(), echo.size());

    writeFrame(601, 0);
    socket->flush();
    ASSERT_TRUE(waitFor([&] { return socket->incomingCount() == 3; }, 30000ms));
    scheduler.advance(16.0f);
    ASSERT_EQ(recorder.packets.size(), 4u);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(recorder.packets[static_cast<size_t>(n)],
                  (std::vector<uint8_t>{8, 0, 0x59, 0x02, static_cast<uint8_t>(n), 0, 0, 0}));
    EXPECT_EQ(recorder.positions, (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST_F(SocketTest, EachFlushStandsAloneAndPacketsForNobodyDoNotClose)
{
    startServer();
    socket->connect("localhost", 7000);
    // Two frames back to back in one flush, then the same packet ends in a
    // frame cut short (a header, its body never written) or a half header.
    // What is cut short goes with its packet: the packets after it arrive
    // whole, not glued to its end.
    const std::vector<std::function<void()>> cutShort = {
        [this] {
            socket->writeShort(4 + 4 + 2);
            socket->writeShort(600);
        },
        [this] { socket->writeByte(10); },
    };
    int value = 0;
    std::vector<int> expected;
    for (const auto& cut : cutShort) {
        writeFrame(600, ++value);
        expected.push_back(value);
        writeFrame(600, ++value);
        expected.push_back(value);
        cut();
        socket->flush();
        writeFrame(600, ++value);
        expected.push_back(value);
        socket->flush();
        writeFrame(600, ++value);
        expected.push_back(value);
        socket->flush();
    }
    ASSERT_TRUE(frameUntil([&] { return recorder.packets.size() >= expected.size(); }));
    scheduler.advance(16.0f);
    std::vector<int> echoed;
    for (const auto& packet : recorder.packets)
        echoed.push_back(packet.size() > 4 ? packet[4] : -1);
    EXPECT_EQ(echoed, expected);
    EXPECT_TRUE(socket->isConnected());

    const size_t before = recorder.packets.size();
    writeFrame(602, 0);
    socket->flush();
    ASSERT_TRUE(frameUntil([&] { return recorder.packets.size() == before + 1; }));
    EXPECT_EQ(recorder.packets[before], (std::vector<uint8_t>{8, 0, 0x5A, 0x02, 6, 0, 0, 0}));
    EXPECT_TRUE(socket->isConnected());
}

TEST_F(SocketTest, AFullIncomingRingHoldsTheServersFramesBackInsteadOfLosingThem)
{
    startServer();
    socket->connect("localhost", 7000);
    // More than the incoming ring holds, in turns the server's send ring
    // (2000 entries here) can take, with no frame run meanwhile.
    constexpr int kRequests = 3;
    constexpr int kEach = 1500;
    const int holds = Win32Socket::kIncomingCapacity - 1;
    for (int r = 1; r <= kRequests; ++r) {
        writeFrame(603, kEach);
        socket->flush();
        const int expected = std::min(r * kEach, holds);
        ASSERT_TRUE(waitFor([&] { return socket->incomingCount() == expected; }, 30000ms))
            << socket->incomingCount() << " of " << expected;
    }
    ASSERT_GT(kRequests * kEach, holds);
    // The rest waits with the link; it is not dropped while the ring stays full.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(socket->incomingCount(), holds);
    EXPECT_TRUE(recorder.packets.empty());

    ASSERT_TRUE(frameUntil([&] { return recorder.packets.size() >= static_cast<size_t>(kRequests * kEach); }));
    ASSERT_EQ(recorder.packets.size(), static_cast<size_t>(kRequests * kEach));
    for (int n = 1; n <= kRequests * kEach; ++n) {
        const std::vector<uint8_t>& packet = recorder.packets[static_cast<size_t>(n - 1)];
        ASSERT_EQ(packet.size(), 8u);
        ASSERT_EQ(packet[4] | packet[5] << 8, n) << "packet " << n;
    }
    EXPECT_TRUE(socket->isConnected());
}

TEST_F(SocketTest, CloseJoinsTheLinkThreadsAndTellsTheServer)
{
    // Connected and written to before the server has started: the frame
    // waits for the server's rings.
    socket->connect("localhost", 7000);
    std::this_thread::sleep_for(20ms);
    startServer();
    ASSERT_TRUE(socket->linkThreadsRunning());
    writeFrame(600, 1);
    socket->flush();
    ASSERT_TRUE(frameUntil([&] { return recorder.packets.size() == 1; })) << events() << out.text() << err.text();
    socket->close();
    EXPECT_FALSE(socket->isConnected());
    EXPECT_FALSE(socket->linkThreadsRunning());
    EXPECT_EQ(recorder.types.back(), QXEvent::CLOSE);
    ASSERT_TRUE(waitFor([&] { return events() == "0 600 nil\n0 1 100\n"; }, 30000ms)) << events();
    // A second close dispatches nothing; connect works again.
    socket->close();
    EXPECT_EQ(std::count(recorder.types.begin(), recorder.types.end(), QXEvent::CLOSE), 1);
    socket->connect("localhost", 7000);
    writeFrame(600, 9);
    socket->flush();
    ASSERT_TRUE(frameUntil([&] { return recorder.packets.size() == 2; }));
    EXPECT_EQ(recorder.packets[1][4], 9);
}

TEST_F(SocketTest, FlushesWaitInTheRingAndWritesStayInTheSendBuffer)
{
    // Not connected: flushed packets wait in the ring.
    socket->flush();
    EXPECT_EQ(socket->outgoingCount(), 0);
    for (int i = 0; i < Win32Socket::kOutgoingCapacity - 1; ++i) {
        socket->writeByte(i);
        socket->flush();
    }
    EXPECT_EQ(socket->outgoingCount(), Win32Socket::kOutgoingCapacity - 1);
    socket->writeInt(7);
    socket->flush();
    EXPECT_EQ(socket->sendBuffer.getPosition(), 4u);

    socket->sendBuffer.setPosition(0);
    EXPECT_TRUE(socket->writeUTF("hello"));
    EXPECT_EQ(socket->sendBuffer.getPosition(), 7u);
    // Writes past the 10240 bytes are refused whole.
    socket->sendBuffer.setPosition(QXSocket::kSendCapacity - 3);
    EXPECT_FALSE(socket->writeInt(1));
    EXPECT_FALSE(socket->writeUTF("ab"));
    EXPECT_TRUE(socket->writeShort(1));
    EXPECT_FALSE(socket->writeByte(1) && socket->writeByte(1));
    EXPECT_EQ(socket->sendBuffer.getPosition(), QXSocket::kSendCapacity);
    EXPECT_EQ(socket->sendBuffer.capacity(), QXSocket::kSendCapacity);

    // Before the first packet the whole receive buffer counts; reads past a
    // packet read nothing.
    EXPECT_EQ(socket->bytesAvailable(), QXSocket::kReceiveCapacity);
    socket->receiveBuffer.setLength(2);
    socket->receiveBuffer.data()[0] = 0xFF;
    socket->receiveBuffer.data()[1] = 0xFF;
    EXPECT_EQ(socket->readInt(), 0);
    EXPECT_EQ(socket->readShort(), -1);
    EXPECT_EQ(socket->bytesAvailable(), 0u);
    QXByteArray target;
    target.init(4);
    socket->receiveBuffer.setPosition(0);
    EXPECT_FALSE(socket->readBytes(target, 3, 2));
    EXPECT_TRUE(socket->readBytes(target, 2, 2));
    EXPECT_EQ(target.data()[3], 0xFF);
}

// A server that sends faster than the client's listener reads: each frame
// takes what was waiting when it began and stops once its time budget has
// passed, so frames keep coming (the first one used to last as long as the
// flood) and the socket still closes at once.
TEST_F(SocketTest, AServerFasterThanTheListenerLeavesEachFrameBounded)
{
    startServer();
    SlowListener slow;
    socket->addEventListener(QXEvent::SOCKET_DATA, slow.fn());
    socket->connect("localhost", 7000);
    writeFrame(604, 0);
    socket->flush();
    ASSERT_TRUE(frameUntil([&] { return !slow.numbers.empty(); }));

    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(1000);
    int frames = 0;
    Clock::duration longest{};
    int mostInOneFrame = 0;
    while (Clock::now() < end && socket->isConnected()) {
        slow.inThisAdvance = 0;
        const auto started = Clock::now();
        scheduler.advance(16.0f);
        longest = std::max(longest, Clock::now() - started);
        mostInOneFrame = std::max(mostInOneFrame, slow.inThisAdvance);
        ++frames;
    }
    ASSERT_TRUE(socket->isConnected()) << "one advance took " << mostInOneFrame << " packets";
    // The budget is 8 ms and a packet takes its listener half a millisecond.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(), 100)
        << frames << " frames, at most " << mostInOneFrame << " packets in one";
    EXPECT_GE(frames, 10);
    EXPECT_GT(slow.numbers.size(), 100u);
    // The server drops what its full send ring cannot take; what arrives
    // comes in order.
    EXPECT_TRUE(std::is_sorted(slow.numbers.begin(), slow.numbers.end()));

    writeFrame(605, 0);
    socket->flush();
    const auto closing = Clock::now();
    socket->close();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closing).count(), 1000);
    EXPECT_FALSE(socket->linkThreadsRunning());
}
