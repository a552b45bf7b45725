#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ServerLinkFixture.h"
#include "server/db/DBCodec.h"
#include "server/db/DBFile.h"
#include "server/db/DBJson.h"
#include "server/db/DBLoader.h"

namespace {

// Every client message stores one line in a database that already holds
// many; the console's "cmd" notes the timers and messages so far.
const char* const kStoreScript = R"lua(
local db = _CreateDB()
assert(_ConnectDB(db, "", "chat", "", ""))
timers = 0
handled = 0
function TimerDispatch(now) timers = timers + 1 end
function MsgDispatch(id, msgId)
  handled = handled + 1
  _InsertDB(db, "chat", {line = "hello there", n = handled})
end
function cmd_str_signal(text) note("cmd", text, timers, handled) end
function save_db_signal() note("save", timers, handled) end
)lua";

// A database file of `count` stored lines, as a save writes it.
void writeChat(const std::string& folder, int count)
{
    auto root = DBValue::makeObject();
    root->insertMember("chat", DBValue(DBValue::Array));
    DBValue::Elements& lines = root->member("chat")->elements();
    for (int i = 0; i < count; ++i) {
        DBValue line(DBValue::Object);
        line.insertMember("_id", DBValue::ofString(std::to_string(1700000000000000LL + i)));
        line.insertMember("line", DBValue::ofString("an older line of chat, number " + std::to_string(i)));
        line.insertMember("n", DBValue::ofNumber(i));
        lines.push_back(std::move(line));
    }
    std::string text;
    ASSERT_TRUE(writeJsonDocument(*root, text));
    std::filesystem::create_directories(folder + "/db");
    std::string error;
    ASSERT_TRUE(DBFile::replace(folder + "/db/chat.db", folder + "/db/chat_w.db", DBCodec::encode(text), error))
        << error;
}

// The numbers after "cmd <text> ".
void noted(const std::string& events, const std::string& text, long& timers, long& handled)
{
    const std::string tag = "cmd " + text + " ";
    const size_t at = events.find(tag);
    ASSERT_NE(at, std::string::npos) << events;
    char* end = nullptr;
    timers = std::strtol(events.c_str() + at + tag.size(), &end, 10);
    handled = std::strtol(end, nullptr, 10);
}

}  // namespace

// A client stores a line with every message, into a database of n lines and
// then of 4n: the timers keep their rate either way, and the stop saves in
// time. Saving the whole database with every change made each message's
// turn as long as the save, so the larger store got a quarter of the timers.
TEST_F(ServerLinkTest, AStoreFourTimesAsLargeLeavesTheTimersTheirRate)
{
    long timers[2] = {};
    long handled[2] = {};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_NO_FATAL_FAILURE(writeChat(dir.path(), run == 0 ? 4000 : 16000));
        if (run == 1) {
            peer->detach();
            ASSERT_TRUE(peer->attach());
        }
        startServer(std::string(kAllowAll) + kStoreScript);
        // The receive ring fills within a few frames (the second run finds
        // it full of what the first left): arrivals outpace the script. The
        // rates are taken once the script has stored its first lines (the
        // first builds the collection's id index and makes the journal).
        FloodingClient client(*peer, frame(300, {1, 0, 0, 0}));
        long timersFrom = 0, handledFrom = 0, timersTo = 0, handledTo = 0;
        std::string from;
        for (int k = 0; handledFrom < 50 && k < 200; ++k) {
            from = "from" + std::to_string(run) + "_" + std::to_string(k);
            server.signals().pushCommand(from);
            ASSERT_TRUE(waitFor([&] { return events().find("cmd " + from + " ") != std::string::npos; }, 10000ms))
                << events();
            noted(events(), from, timersFrom, handledFrom);
        }
        ASSERT_GE(handledFrom, 50);
        const std::string to = "to" + std::to_string(run);
        std::this_thread::sleep_for(1000ms);
        server.signals().pushCommand(to);
        ASSERT_TRUE(waitFor([&] { return events().find("cmd " + to) != std::string::npos; }, 10000ms)) << events();
        noted(events(), to, timersTo, handledTo);
        timers[run] = timersTo - timersFrom;
        handled[run] = handledTo - handledFrom;

        // The stop is answered within its limit and saves, the flood still on.
        EXPECT_TRUE(server.stopWithin(1000ms));
        EXPECT_NE(events().rfind("save "), std::string::npos);
        client.stop();
        EXPECT_EQ(err.text().find("without saving"), std::string::npos) << err.text();
    }
    RecordProperty("timers_n", timers[0]);
    RecordProperty("timers_4n", timers[1]);
    EXPECT_GT(handled[0], 10);
    EXPECT_GT(handled[1], 10);
    EXPECT_GE(2 * timers[1], timers[0]) << timers[0] << " timers a second at n, " << timers[1] << " at 4n";
}

// The save signal folds each database's journal into its file, on the
// store's own thread; the stop folds what came since and removes the
// journal: the database then rests as its file alone, whole.
TEST_F(ServerLinkTest, AtTheSaveSignalAndTheStopADatabaseBecomesItsFile)
{
    ASSERT_NO_FATAL_FAILURE(writeChat(dir.path(), 100));
    startServer(std::string(kAllowAll) + R"lua(
local db = _CreateDB()
assert(_ConnectDB(db, "", "chat", "", ""))
function cmd_str_signal(text)
  for i = 1, 10 do _InsertDB(db, "chat", {line = text, n = i}) end
  note("added", _CountDB(db, "chat", {}))
end
)lua");
    const std::string database = dir.path() + "/db/chat.db";
    auto linesInFile = [&database] {
        DBLoadBudget budget;
        DBValue::Ptr root;
        DBBaseId base;
        std::string error;
        if (DBLoader::loadFile(database, root, base, budget, error) != DBLoader::FileStatus::Ok)
            return -1;
        const DBValue* chat = root->member("chat");
        return chat ? static_cast<int>(chat->elements().size()) : 0;
    };
    server.signals().pushCommand("first");
    ASSERT_TRUE(waitForEvents("added 110\n")) << events();
    EXPECT_EQ(linesInFile(), 100);
    server.signals().saveRequested.store(true);
    server.signals().wake();
    EXPECT_TRUE(waitFor([&] { return linesInFile() == 110; }, 30000ms)) << linesInFile();

    server.signals().pushCommand("second");
    ASSERT_TRUE(waitForEvents("added 110\nadded 120\n")) << events();
    EXPECT_TRUE(server.stopWithin(1000ms));
    EXPECT_EQ(linesInFile(), 120);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/db/chat.journal"));
    EXPECT_EQ(err.text().find("not folded"), std::string::npos) << err.text();
}
