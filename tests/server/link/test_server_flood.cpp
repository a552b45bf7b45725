#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ServerLinkFixture.h"

namespace {

// A chat message a client sends 50 times a frame, while the server's script
// stores each one (the store writes its file) and takes at least a
// millisecond over it: arrivals outpace the script.
const char* const kChatScript = R"lua(
local db = _CreateDB()
_ConnectDB(db, "", "chat", "", "")
timers = 0
handled = 0
function TimerDispatch(now) timers = timers + 1 end
function MsgDispatch(id, msgId)
  handled = handled + 1
  _InsertDB(db, "chat", {line = "hello there", n = handled})
  local until_ = os.clock() + 0.001
  while os.clock() < until_ do end
end
function cmd_str_signal(text) note("cmd", text, timers) end
function save_db_signal() note("save", timers, handled) end
)lua";

// The numbers after a note's tag: "save <timers> <handled>".
bool lastSave(const std::string& events, long& timers, long& handled)
{
    const size_t at = events.rfind("save ");
    if (at == std::string::npos)
        return false;
    char* end = nullptr;
    timers = std::strtol(events.c_str() + at + 5, &end, 10);
    handled = std::strtol(end, nullptr, 10);
    return true;
}

}  // namespace

TEST_F(ServerLinkTest, AFloodingClientLeavesTimersCommandsSavesAndTheStopTheirRates)
{
    startServer(std::string(kAllowAll) + kChatScript);
    FloodingClient client(*peer, frame(300, {1, 0, 0, 0}));
    // The receive ring (500 entries) is nearly full: arrivals outpace the
    // script (each store also writes the database file).
    ASSERT_TRUE(waitFor([&] { return client.sent() > 400; }, 30000ms));

    // Console commands and saves come round while the flood goes on.
    server.signals().pushCommand("ping");
    ASSERT_TRUE(waitFor([&] { return events().find("cmd ping ") != std::string::npos; }, 2000ms)) << events();
    const std::string atPing = events();
    const long timersAtPing = std::strtol(atPing.c_str() + atPing.find("cmd ping ") + 9, nullptr, 10);
    std::this_thread::sleep_for(1000ms);
    server.signals().saveRequested.store(true);
    ASSERT_TRUE(waitFor([&] { return events().find("save ") != std::string::npos; }, 2000ms)) << events();
    long timersAtSave = 0;
    long handledAtSave = 0;
    ASSERT_TRUE(lastSave(events(), timersAtSave, handledAtSave));
    // TimerDispatch comes every 28 ms when the loop keeps its turns. A
    // message that takes longer than the turn's budget (a database write
    // under the sanitizers takes tens of milliseconds) still makes its turn
    // that long, so only a few of the 35 a second are asked for here; an
    // unbounded turn gives none at all.
    EXPECT_GE(timersAtSave - timersAtPing, 4) << events();
    EXPECT_GT(handledAtSave, 10) << "the script was kept from its messages";

    // The stop is answered within its limit and saves, the flood still on.
    EXPECT_TRUE(server.stopWithin(1000ms));
    long timersAtStop = 0;
    long handledAtStop = 0;
    ASSERT_TRUE(lastSave(events(), timersAtStop, handledAtStop));
    EXPECT_GT(handledAtStop, handledAtSave);
    client.stop();
    EXPECT_EQ(err.text().find("without saving"), std::string::npos) << err.text();
}
