#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ServerLinkFixture.h"
#include "core/EngineModules.h"
#include "link/LinkPeer.h"
#include "server/core/ServerThread.h"
#include "server/link/PkLimit.h"
#include "server/link/ServerLink.h"
#include "server/link/ServerLinkModule.h"

using namespace std::chrono_literals;

TEST_F(ServerLinkTest, FramesOfOneBufferReachMsgDispatchInOrderAndAHalfFrameStaysWithTheCaller)
{
    startServer(std::string(kAllowAll) + R"lua(
function MsgDispatch(id, msgId) note(id, msgId) end
)lua");
    const Bytes two = frame(500, {1, 2}) + frame(501);
    const Bytes half = frame(502, {9, 9, 9});
    EXPECT_EQ(push(two + Bytes(half.begin(), half.begin() + 5)), static_cast<int>(two.size()));
    ASSERT_TRUE(waitForEvents("0 500\n0 501\n"));
    EXPECT_EQ(push(half), static_cast<int>(half.size()));
    ASSERT_TRUE(waitForEvents("0 500\n0 501\n0 502\n"));
}

TEST_F(ServerLinkTest, BadLengthsCloseTheLinkAndRateLimitsDropFrames)
{
    startServer(R"lua(
_SetHashPk(7, 3)
_SetPkLimit(7, 10, 3)
_SetHashPk(8, 4)
_SetPkLimit(8, 5, 0)
-- Out of the tables: refused, nothing written outside them.
_SetHashPk(40000, 1)
_SetHashPk(9, 600)
_SetPkLimit(-1, 1, 1)
_ProtoTemplateToTree(1, {{"reason", "CHAR", 1}})
function MsgDispatch(id, msgId)
  local m = {}
  _ReadMsg(msgId, m)
  note(id, msgId, m.reason)
end
)lua");
    EXPECT_EQ(push(frame(9)), 4);
    EXPECT_EQ(push(frame(8)), 4);
    EXPECT_EQ(push(frame(7) + frame(7) + frame(7) + frame(7)), 16);
    ASSERT_TRUE(waitForEvents("0 7 nil\n0 7 nil\n0 7 nil\n"));
    const std::string lines = out.text();
    EXPECT_NE(lines.find("PkLimit::PK_ID_NOT_CG\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("PkLimit::FIXING\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("PkLimit::TOO_FAST 0 7 "), std::string::npos) << lines;

    // Length 3: nothing of it is taken, and the close notice carries 102.
    EXPECT_EQ(push(Bytes{3, 0, 7, 0}), 0);
    EXPECT_EQ(push(Bytes{5, 4, 7, 0}), 0);
    ASSERT_TRUE(waitForEvents("0 7 nil\n0 7 nil\n0 7 nil\n0 1 102\n0 1 102\n"));
    EXPECT_NE(out.text().find("invalid msg len: 3\nCloseConnect reason: 102\n"), std::string::npos);
    EXPECT_NE(out.text().find("invalid msg len: 1029\n"), std::string::npos);
}

TEST_F(ServerLinkTest, CloseNoticeFollowsTheMessageQueuedBeforeIt)
{
    startServer(std::string(kAllowAll) + R"lua(
_ProtoTemplateToTree(1, {{"reason", "CHAR", 1}})
function MsgDispatch(id, msgId)
  local m = {}
  _ReadMsg(msgId, m)
  note(id, msgId, m.reason)
end
)lua");
    // Both queued before the loop's next turn can take either.
    ASSERT_EQ(push(frame(300)), 4);
    ASSERT_TRUE(peer->closeConnect(ServerLink::CLIENT_CLOSED));
    ASSERT_TRUE(waitForEvents("0 300 nil\n0 1 100\n"));
}

TEST_F(ServerLinkTest, TemplatesPackTheScriptTableIntoTheFrameForTheClient)
{
    startServer(R"lua(
_SetServerInfo(1, 2, "local", 3, 0)
_ProtoTemplateToTree(300, {{"hp", "INT", 1}, {"items", "SHORT", 4}})
_ProtoTemplateToTree(300, {{"other", "CHAR", 1}})
_ProtoTemplateToTree(301, {{"name", "CHAR", 16}})
_SendMsgByFD(300, 0, {hp = 7, itemsLen = 2, items = {5, 6}})
_SendMsgByFD(301, 0, {name = "abc", nameLen = 0})
)lua");
    EXPECT_EQ(pop(), (Bytes{0x0E, 0x00, 0x2C, 0x01, 0x07, 0x00, 0x00, 0x00, 0x02, 0x00, 0x05, 0x00, 0x06, 0x00}));
    EXPECT_EQ(pop(), (Bytes{0x09, 0x00, 0x2D, 0x01, 0x03, 0x00, 'a', 'b', 'c'}));
}

// Arrays of records that write nothing: the loop is bounded by the 16-bit
// count and the template's own count, and arrays of them nested in arrays
// by the elements a message may visit; the server thread goes on at once.
TEST_F(ServerLinkTest, ArraysOfEmptyRecordsEncodeInBoundedTime)
{
    startServer(R"lua(
_SetServerInfo(1, 2, "local", 3, 0)
_ProtoTemplateToTree(320, {{"list", {}, 2147483647}})
_ProtoTemplateToTree(321, {{"list", {}, 3}, {"tail", "SHORT", 1}})
_ProtoTemplateToTree(322, {{"rows", {{"cells", {}, 65535}}, 65535}, {"tail", "SHORT", 1}})
local row = {cells = {}, cellsLen = 65535}
local rows = {}
for i = 1, 65535 do rows[i] = row end
_SendMsgByFD(320, 0, {list = {}, listLen = 2147483647})
_SendMsgByFD(321, 0, {list = {}, listLen = 100, tail = 7})
_SendMsgByFD(321, 0, {list = {}, listLen = -5, tail = 8})
_SendMsgByFD(322, 0, {rows = rows, rowsLen = 65535, tail = 9})
_SendMsgByFD(323, 0, {})
)lua");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(pop(), (Bytes{0x06, 0x00, 0x40, 0x01, 0xFF, 0xFF}));
    EXPECT_EQ(pop(), (Bytes{0x08, 0x00, 0x41, 0x01, 0x03, 0x00, 0x07, 0x00}));
    EXPECT_EQ(pop(), (Bytes{0x08, 0x00, 0x41, 0x01, 0x00, 0x00, 0x08, 0x00}));
    const Bytes nested = pop();
    ASSERT_GE(nested.size(), 8u);
    EXPECT_EQ(Bytes(nested.begin(), nested.begin() + 8),
              (Bytes{nested[0], nested[1], 0x42, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(pop(), (Bytes{0x04, 0x00, 0x43, 0x01}));
    // Seconds at most under the sanitizers; the unbounded loops took minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST_F(ServerLinkTest, ReceivedMessagesDecodeThroughTheirTemplate)
{
    startServer(std::string(kAllowAll) + R"lua(
_ProtoTemplateToTree(310, {{"hp", "INT", 1}, {"items", "SHORT", 2}, {"tail", "CHAR", 1}})
function MsgDispatch(id, msgId)
  local m = {items = {}}
  local ok = _ReadMsg(msgId, m)
  note(ok, m.hp, m.itemsLen, m.items[1], m.items[2], m.tail)
end
)lua");
    ASSERT_EQ(push(frame(310, {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 5, 0, 0xFA, 0xFF})), 14);
    // A message shorter than its template reads 0 past its end.
    ASSERT_TRUE(waitForEvents("true -1 2 5 -6 0\n"));
    // An array count above the template's fails.
    ASSERT_EQ(push(frame(310, {0, 0, 0, 0, 3, 0})), 10);
    ASSERT_TRUE(waitForEvents("true -1 2 5 -6 0\nfalse 0 nil nil nil nil\n"));
}

TEST_F(ServerLinkTest, MovesNeverBecomeTheMessageReadMsgReads)
{
    // The timer notes what _ReadMsg answers each time that changes; moves
    // (101, 105) go to the movement side and must leave it alone. A message
    // reads once: later reads find its bytes used up and give 0.
    startServer(std::string(kAllowAll) + R"lua(
_ProtoTemplateToTree(330, {{"v", "INT", 1}})
local last
function TimerDispatch(now)
  local m = {}
  local ok = _ReadMsg(330, m)
  local seen = tostring(ok) .. " " .. tostring(m.v)
  if seen ~= last and seen ~= "true 0" then
    last = seen
    note(seen)
  end
end
function MsgDispatch(id, msgId)
  note("dispatch", msgId)
end
)lua");
    ASSERT_TRUE(waitForEvents("nil nil\n"));
    struct Step {
        Bytes frame;
        std::string events;  // all notes so far once the frame was handled
    };
    const Step steps[] = {
        {frame(101, {9, 0, 0, 0}), "nil nil\n"},
        {frame(330, {7, 0, 0, 0}), "nil nil\ndispatch 330\ntrue 7\n"},
        {frame(105, {5, 0, 0, 0}), "nil nil\ndispatch 330\ntrue 7\n"},
        {frame(101, {6, 0, 0, 0}), "nil nil\ndispatch 330\ntrue 7\n"},
    };
    for (const Step& step : steps) {
        ASSERT_EQ(push(step.frame), 8);
        ASSERT_TRUE(waitForEvents(step.events)) << events();
        // Many timer turns after the frame was taken: a move taken as the
        // current message would have shown by now.
        std::this_thread::sleep_for(400ms);
        EXPECT_EQ(events(), step.events);
    }
}

TEST_F(ServerLinkTest, AFieldNameThatIsNoTextIsAnArgumentError)
{
    startServer(R"lua(
local function define(id, name)
  local ok, message = pcall(function() _ProtoTemplateToTree(id, {{name, "INT", 1}}) end)
  note(id, ok, message and message:match("bad argument.*"))
end
define(340, nil)
define(341, true)
define(342, {})
define(343, 12)
)lua");
    const std::string prefix = "bad argument #-1 to '_ProtoTemplateToTree' (string expected, got ";
    ASSERT_TRUE(waitForEvents("340 false " + prefix + "nil)\n341 false " + prefix + "boolean)\n342 false " + prefix +
                              "table)\n343 true nil\n"))
        << events();
}

TEST_F(ServerLinkTest, ObjectsKeepTheirIdsAndConnectionZeroDecidesWhatReachesTheClient)
{
    startServer(std::string(kAllowAll) + R"lua(
_SetServerInfo(1, 2, "local", 3, 0)
_ProtoTemplateToTree(400, {{"v", "INT", 1}})
local first = _CreateObj(0, 0)
_ReleaseObj(first)
local again = _CreateObj(0, 0)
note("ids", first, again, _GetFD(again), _GetObjType(again), _GetIP(again))
-- Connection 0 is taken: the bind fails, the object is still made; letting
-- it go must not free the first object's binding.
local second = _CreateObj(0, 0)
note("second", second)
_ReleaseObj(second)
-- Nobody is connection 5: the packet goes, the next one arrives.
_SendMsgByFD(400, 5, {v = 1})
_WorldBroadcast(400, {v = 2})
_CleanFD(again)
_WorldBroadcast(400, {v = 3})
_SendMsgByFD(400, 0, {v = 4})
note("ready", _SetObjReady(again), _SetObjLogined(again), _SetObjReady(again))
function MsgDispatch(id, msgId) note("dispatch", id, msgId) end
)lua");
    ASSERT_TRUE(waitForEvents("ids 0 0 0 0 0.0.0.0\nsecond 1\nready false true true\n"));
    EXPECT_NE(out.text().find("Invalid id when add:0\n"), std::string::npos);
    EXPECT_EQ(pop(), (Bytes{8, 0, 0x90, 0x01, 2, 0, 0, 0}));
    EXPECT_EQ(pop(), (Bytes{8, 0, 0x90, 0x01, 4, 0, 0, 0}));
}

TEST_F(ServerLinkTest, ObjectMessagesCarryTheBoundObjectsId)
{
    startServer(std::string(kAllowAll) + R"lua(
_CreateObj(2, -1)
local player = _CreateObj(0, 0)
-- Nothing here makes HTTP requests: none is reported as sent.
note("http", select('#', _SendHttpRequest("GET / HTTP/1.0")))
function MsgDispatch(id, msgId) note(id, msgId, player) end
)lua");
    ASSERT_EQ(push(frame(20000) + frame(500)), 8);
    ASSERT_TRUE(waitForEvents("http 0\n1 20000 1\n0 500 1\n"));
}

TEST_F(ServerLinkTest, ASecondServerInfoKeepsTheRings)
{
    startServer(std::string(kAllowAll) + R"lua(
_SetServerInfo(1, 2, "first", 3, 0)
_ProtoTemplateToTree(400, {{"v", "INT", 1}})
_SendMsgByFD(400, 0, {v = 1})
_SetServerInfo(1, 2, "again", 3, 4)
_SendMsgByFD(400, 0, {v = 2})
)lua");
    EXPECT_EQ(pop(), (Bytes{8, 0, 0x90, 0x01, 1, 0, 0, 0}));
    EXPECT_EQ(pop(), (Bytes{8, 0, 0x90, 0x01, 2, 0, 0, 0}));
}

TEST_F(ServerLinkTest, AUserBroadcastReachesTheListedConnectionsUpToItsLimits)
{
    // Monsters on connections 1 to 5000 (not bound, but each has a
    // connection); the client's player on connection 0; whether a broadcast
    // reaches the client tells whether connection 0 made its receivers.
    startServer(std::string(kAllowAll) + R"lua(
_SetServerInfo(1, 2, "local", 3, 0)
_ProtoTemplateToTree(400, {{"v", "INT", 1}})
local player = _CreateObj(0, 0)
local nobody = _CreateObj(2, -1)
local others = {}
for i = 1, 5000 do others[i] = _CreateObj(2, i) end
local function list(...)
  local ids = {}
  for _, part in ipairs({...}) do
    for i = 1, part.n do ids[#ids + 1] = part.id or others[(i - 1) % 5000 + 1] end
  end
  return ids
end
-- No object and no connection take no receiver place.
_UserBroadcast(400, {999999, nobody, player}, {v = 1})
_UserBroadcast(400, {others[1]}, {v = 2})
_UserBroadcast(400, list({n = 10, id = nobody}, {n = 4095}, {n = 1, id = player}), {v = 3})
-- Repeats take places: the client would be the 4097th receiver.
_UserBroadcast(400, list({n = 4096, id = others[1]}, {n = 1, id = player}), {v = 4})
_UserBroadcast(400, list({n = 1, id = player}, {n = 8191}), {v = 5})
-- A list longer than 8192 sends nothing at all.
_UserBroadcast(400, list({n = 1, id = player}, {n = 8192}), {v = 6})
_SendMsgByFD(400, 0, {v = 7})
)lua");
    for (uint8_t v : {1, 3, 5, 7})
        EXPECT_EQ(pop(), (Bytes{8, 0, 0x90, 0x01, v, 0, 0, 0})) << err.text();
}

TEST_F(ServerLinkTest, ARateLimitWindowThatEndsLetsMessagesThroughAgain)
{
    startServer(R"lua(
_SetHashPk(7, 3)
_SetPkLimit(7, 1, 2)
function MsgDispatch(id, msgId) note(msgId) end
)lua");
    // Each burst lies well inside one second of the calendar clock: it starts
    // just after the second turns.
    auto nextSecond = [] {
        const std::time_t start = std::time(nullptr);
        while (std::time(nullptr) == start)
            std::this_thread::sleep_for(1ms);
    };
    const Bytes burst = frame(7) + frame(7) + frame(7);
    nextSecond();
    ASSERT_EQ(push(burst), 12);
    ASSERT_TRUE(waitForEvents("7\n7\n"));
    nextSecond();
    ASSERT_EQ(push(burst), 12);
    ASSERT_TRUE(waitForEvents("7\n7\n7\n7\n"));
    // Nothing else arrives: the third of each burst was dropped.
    ASSERT_EQ(push(frame(7)), 4);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(events(), "7\n7\n7\n7\n");
    const std::string lines = out.text();
    size_t tooFast = 0;
    for (size_t at = lines.find("PkLimit::TOO_FAST 0 7 "); at != std::string::npos;
         at = lines.find("PkLimit::TOO_FAST 0 7 ", at + 1))
        ++tooFast;
    EXPECT_EQ(tooFast, 3u) << lines;
}

// The client's send thread hands over a buffer whose last frame has a bad
// length, while a dispatch thread, woken each time the link says entries
// arrived, takes every entry it can see at that moment: the close notice
// for the bad frame still comes after the frames sent before it.
TEST(ServerLinkOrder, TheCloseForABadFrameFollowsTheFramesBeforeIt)
{
    ServerLink link;
    ASSERT_TRUE(link.initQueues(0));
    for (int id : {300, 301})
        ASSERT_TRUE(link.pkLimit().setSlot(id, 1));
    ASSERT_TRUE(link.pkLimit().setLimit(300, 0, 100));
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);

    std::mutex lock;
    std::condition_variable changed;
    int wakes = 0;
    int drained = 0;
    bool done = false;
    std::vector<int> order;
    std::thread dispatch([&] {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            changed.wait(hold, [&] { return wakes > drained || done; });
            if (wakes == drained)
                break;
            while (const RecvMsg* message = link.peekNext()) {
                order.push_back(message->msgId);
                link.popNext();
            }
            drained = wakes;
            changed.notify_all();
        }
    });
    // Each wake returns once the dispatch has taken what it saw.
    link.serveRun(
        out,
        [&] {
            std::unique_lock<std::mutex> hold(lock);
            const int mine = ++wakes;
            changed.notify_all();
            changed.wait(hold, [&] { return drained >= mine; });
        },
        0);
    const Bytes bytes = frame(300, {1}) + frame(301) + Bytes{3, 0, 7, 0};
    int taken = -1;
    std::thread client([&] { taken = link.pushRecvData(bytes.data(), static_cast<int>(bytes.size())); });
    client.join();
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    changed.notify_all();
    dispatch.join();
    link.endRun();
    std::fclose(out);
    EXPECT_EQ(taken, 9);
    EXPECT_EQ(order, (std::vector<int>{300, 301, RecvMsg::kCloseNotice}));
}

TEST(ServerPkLimit, AWindowHoldsItsLimitUntilItsPeriodHasPassed)
{
    PkLimit limit;
    ASSERT_TRUE(limit.setSlot(7, 3));
    ASSERT_TRUE(limit.setSlot(8, 3));
    ASSERT_TRUE(limit.setLimit(7, 10, 3));
    struct Step {
        int64_t now;
        int messageId;
        PkLimit::Result expected;
    };
    const Step steps[] = {
        {100, 7, PkLimit::PASS},     {100, 7, PkLimit::PASS},
        {105, 8, PkLimit::PASS},     {109, 7, PkLimit::TOO_FAST},  // ids of one slot share its count
        {109, 7, PkLimit::TOO_FAST},                               // refusing changes nothing
        {110, 7, PkLimit::PASS},                                   // the window began at 100: a new one
        {110, 8, PkLimit::PASS},     {119, 7, PkLimit::PASS},
        {119, 7, PkLimit::TOO_FAST}, {500, 7, PkLimit::PASS},
    };
    for (const Step& step : steps)
        EXPECT_EQ(limit.check(0, step.messageId, step.now), step.expected)
            << "message " << step.messageId << " at " << step.now;
    // Each connection has windows of its own.
    EXPECT_EQ(limit.check(1, 7, 500), PkLimit::PASS);
}

TEST(ServerLinkSizes, RingSizesFollowTheirArgumentAndAreCapped)
{
    const ServerLink::Sizes defaults = ServerLink::sizesFor(0);
    EXPECT_EQ(defaults.receive, 500);
    EXPECT_EQ(defaults.control, 500);
    EXPECT_EQ(defaults.send, 2000);
    EXPECT_EQ(ServerLink::sizesFor(-3).send, 2000);
    EXPECT_EQ(ServerLink::sizesFor(1).receive, 4096);
    EXPECT_EQ(ServerLink::sizesFor(1).send, 16384);
    EXPECT_EQ(ServerLink::sizesFor(1000000).send, ServerLink::kMaxSendEntries);
    EXPECT_EQ(ServerLink::sizesFor(1000000).receive, ServerLink::kMaxReceiveEntries);
}

TEST(ServerLinkSendRing, PacketsSentNowAndThenKeepOnlyAFewOfTheRingsPagesResident)
{
    // A packet at a time, each taken by the client's side before the next:
    // the ring's slots are written in turn, and without giving their pages
    // back every one the write index has passed stays resident (three pages
    // a packet here, about 100 MB for the whole default ring).
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's calloc writes its zeros, so every page of the ring is
    // resident from the start whatever the link gives back.
    GTEST_SKIP() << "calloc under ThreadSanitizer makes every page resident";
#endif
    ServerLink link;
    ASSERT_TRUE(link.initQueues(0));
    constexpr int kPackets = 600;
    const SendPacket* first = link.sendSlot();
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < kPackets; ++i) {
        SendPacket* packet = link.sendSlot();
        ASSERT_NE(packet, nullptr);
        packet->clear(700 + i % 50);
        for (int b = 0; b < 16; ++b)
            packet->payload[b] = static_cast<uint8_t>(i + b);
        packet->length = 16;
        ASSERT_TRUE(packet->addTarget(ServerLink::kLocalFd));
        link.queueSend();
        ASSERT_EQ(link.popSendPacket(), 20) << i;
        const uint8_t* sent = link.linkBuffer();
        EXPECT_EQ(sent[2] | sent[3] << 8, 700 + i % 50) << i;
        EXPECT_EQ(sent[4], static_cast<uint8_t>(i)) << i;
        EXPECT_EQ(sent[19], static_cast<uint8_t>(i + 15)) << i;
    }
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t low = reinterpret_cast<uintptr_t>(first) / page * page;
    const uintptr_t high = reinterpret_cast<uintptr_t>(first + ServerLink::sizesFor(0).send);
    std::vector<unsigned char> flags((high - low + page - 1) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(low), high - low, flags.data()), 0);
    size_t resident = 0;
    for (unsigned char flag : flags)
        resident += flag & 1;
    // The release threshold's worth of packets (and the slot in hand), not
    // the 600 written.
    const size_t most = (ServerLink::kSendReleaseBytes / sizeof(SendPacket) + 2) * 4;
    EXPECT_LE(resident, most);
    EXPECT_GE(resident, 1u);
}

namespace {

size_t residentPagesOf(const void* begin, const void* end)
{
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t low = reinterpret_cast<uintptr_t>(begin) / page * page;
    const uintptr_t high = reinterpret_cast<uintptr_t>(end);
    std::vector<unsigned char> flags((high - low + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(low), high - low, flags.data()) != 0)
        return SIZE_MAX;
    size_t resident = 0;
    for (unsigned char flag : flags)
        resident += flag & 1;
    return resident;
}

}  // namespace

TEST(ServerLinkRings, WhatWasTakenGoesBackWhileTheOtherSideLags)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "calloc under ThreadSanitizer makes every page resident";
#endif
    // The receive ring of _SetServerInfo(1) (4,096 entries of about 1 KB)
    // goes round three times with a dispatch 100 entries behind: only those
    // and the release threshold's worth stay resident, not all 4 MB.
    ServerLink link;
    ASSERT_TRUE(link.initQueues(1));
    ASSERT_TRUE(link.pkLimit().setSlot(300, 1));
    ASSERT_TRUE(link.pkLimit().setLimit(300, 0, 1));
    const Bytes one = frame(300, Bytes(200, 7));
    const RecvMsg* first = nullptr;
    int waiting = 0;
    for (int i = 0; i < 3 * 4096; ++i) {
        ASSERT_EQ(link.pushRecvData(one.data(), static_cast<int>(one.size())), static_cast<int>(one.size()));
        if (++waiting > 100) {
            const RecvMsg* message = link.peekNext();
            ASSERT_NE(message, nullptr);
            if (!first)
                first = message;
            link.popNext();
            --waiting;
        }
    }
    const size_t bound = (ServerLink::kReceiveReleaseBytes + 102 * sizeof(RecvMsg)) / 4096 + 4;
    EXPECT_LE(residentPagesOf(first, first + ServerLink::sizesFor(1).receive), bound);
}

TEST(ServerLinkSendRing, PacketsWaitingForALaggingClientStayWithinTheirByteBound)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "calloc under ThreadSanitizer makes every page resident";
#endif
    // The largest ring, the largest packets, nothing taken: the ring is
    // full once their bytes would pass the bound, long before its 16,384
    // entries (805 MB). Only the length field of each is written here.
    ServerLink link;
    ASSERT_TRUE(link.initQueues(64));
    const int64_t largest = SendPacket::kPayloadCapacity + ServerLink::kSendEntryOverhead;
    int queued = 0;
    while (SendPacket* packet = link.sendSlot()) {
        ASSERT_LT(queued, ServerLink::kMaxSendEntries);
        packet->clear(700);
        packet->length = SendPacket::kPayloadCapacity;
        ASSERT_TRUE(packet->addTarget(ServerLink::kLocalFd));
        link.queueSend();
        ++queued;
    }
    EXPECT_EQ(queued, ServerLink::kMaxSendQueuedBytes / largest);
    EXPECT_EQ(link.sendQueuedBytes(), queued * largest);
    // Each packet the client takes makes room for one.
    EXPECT_EQ(link.popSendPacket(), SendPacket::kPayloadCapacity + static_cast<int>(LinkFrame::kHeaderSize));
    EXPECT_NE(link.sendSlot(), nullptr);
    for (int i = 1; i < queued; ++i)
        ASSERT_GT(link.popSendPacket(), 0);
    EXPECT_EQ(link.sendQueuedBytes(), 0);
}
