// One owner per database, and the durability sweep of the store: a server
// killed at any moment while it changes its databases, and two servers
// sharing a folder, killed at random moments, lose no database and no
// change they answered for. QX_DURABILITY_KILLS sets the number of kills
// (tools/durability.sh runs the long form).
#include "DBTestDir.h"
#include "DBTestDocuments.h"

#include "server/db/DBJson.h"
#include "server/db/DBScriptApi.h"
#include "server/db/DBStore.h"

#include "lauxlib.h"
#include "lualib.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>

namespace {

int killCount(int shortForm)
{
    const char* kills = std::getenv("QX_DURABILITY_KILLS");
    return kills && std::atoi(kills) > 0 ? std::atoi(kills) : shortForm;
}

// A child process running `body` with a pipe to the parent: the child
// writes what it has done, the parent reads it. The child never returns
// into the test.
struct Child {
    pid_t pid = -1;
    int from = -1;

    template <typename Body>
    static Child start(Body body)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return Child();
        Child child;
        child.pid = fork();
        if (child.pid == 0) {
            close(fds[0]);
            body(fds[1]);
            _exit(0);
        }
        close(fds[1]);
        child.from = fds[0];
        return child;
    }
    // Reads the child's numbers until one meets `until` (or the child
    // ends); false when none did.
    template <typename Until>
    bool readUntil(Until until)
    {
        int32_t n = 0;
        while (read(from, &n, sizeof n) == static_cast<ssize_t>(sizeof n)) {
            numbers.push_back(n);
            if (until(n))
                return true;
        }
        return false;
    }
    // Every 32-bit number the child wrote before it ended.
    std::vector<int32_t> drain()
    {
        readUntil([](int32_t) { return false; });
        close(from);
        from = -1;
        return numbers;
    }
    void kill() { ::kill(pid, SIGKILL); }
    std::vector<int32_t> numbers;
    int wait()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
};

void tell(int fd, int32_t n)
{
    if (write(fd, &n, sizeof n) != static_cast<ssize_t>(sizeof n))
        _exit(4);
}

}  // namespace

using DBOwnerTest = DBTestDir;

// A second store, here or in another process, is refused with a line that
// says why, and the first keeps everything whole; once the first lets go,
// the second connects and finds its work.
TEST_F(DBOwnerTest, ADatabaseHasOneOwnerAtATime)
{
    DBStore first;
    ASSERT_TRUE(first.connect("shared"));
    ASSERT_TRUE(first.insert("c", doc(R"({"_id":"1","by":"first"})")));

    testing::internal::CaptureStderr();
    DBStore second;
    EXPECT_FALSE(second.connect("shared"));
    EXPECT_TRUE(second.refusedAsBusy());
    EXPECT_FALSE(second.insert("c", doc(R"({"by":"second"})")));
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_NE(line.find("database ./db/shared.db is in use by another server"), std::string::npos) << line;

    // Another process is refused the same way while this one holds it.
    Child other = Child::start([](int to) {
        DBStore store;
        tell(to, store.connect("shared") ? 1 : store.refusedAsBusy() ? 2 : 3);
    });
    EXPECT_EQ(other.drain(), std::vector<int32_t>{2});
    other.wait();

    first.close();
    Child after = Child::start([](int to) {
        DBStore store;
        tell(to, store.connect("shared") && store.count("c") == 1 && store.insert("c", doc(R"({"by":"child"})")));
    });
    EXPECT_EQ(after.drain(), std::vector<int32_t>{1});
    after.wait();
    ASSERT_TRUE(second.connect("shared"));
    EXPECT_EQ(second.count("c"), 2);
}

// A script that drops a handle without destroying it and connects anew (a
// hot update running its set-up again) gets the database: the dropped
// handle is collected first. A handle still in use keeps it.
TEST_F(DBOwnerTest, ADroppedScriptHandleGivesWayToANewOne)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    registerDBScriptApi(L);
    testing::internal::CaptureStderr();
    const int rc = luaL_dostring(L, R"(
        db = _CreateDB()
        assert(_ConnectDB(db, "", "game", "", ""))
        assert(_InsertDB(db, "c", {v = 1}))
        local held = _CreateDB()
        assert(_ConnectDB(held, "", "game", "", "") == false, "the handle in use keeps it")
        db = _CreateDB()
        assert(_ConnectDB(db, "", "game", "", ""), "the dropped handle gave way")
        assert(_CountDB(db, "c", {}) == 1)
    )");
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 0) << lua_tostring(L, -1);
    EXPECT_NE(lines.find("in use"), std::string::npos) << lines;
    lua_close(L);
}

// A server keeping a window of recent documents (each insert removes the
// one forty before it), killed at random moments, folds included: every
// change it answered for is there at the next start.
TEST_F(DBOwnerTest, AKillAtAnyMomentLosesNoChangeAnswered)
{
    std::mt19937 random(77);
    // Large enough that a fold comes every few hundred changes.
    const std::string pad(4000, 'p');
    const int kWindow = 40;
    auto numbered = [&pad](int n, bool padded) {
        auto d = DBValue::makeObject();
        d->insertMember("n", DBValue::ofNumber(n));
        if (padded)
            d->insertMember("pad", DBValue::ofString(pad));
        return d;
    };
    int next = 1;
    std::set<int> expected;
    int folds = 0;
    const int kills = killCount(5);
    for (int round = 0; round < kills; ++round) {
        Child child = Child::start([&](int to) {
            DBStore store;
            if (!store.connect("acked"))
                _exit(2);
            for (int n = next;; ++n) {
                if (!store.insert("c", numbered(n, true)))
                    _exit(3);
                if (n > kWindow && !store.remove("c", *numbered(n - kWindow, false), true))
                    _exit(3);
                tell(to, n);
                if (n % 20 == 0)
                    tell(to, -1 - store.foldsDone());
            }
        });
        // Killed at a random moment of its first 0.6 s of changes (its
        // start, which replays the journal, left out); the first round
        // once a fold has landed, so later ones meet the next.
        if (round == 0)
            child.readUntil([](int32_t n) { return n < -1; });
        else
            child.readUntil([](int32_t) { return true; });
        usleep(random() % (round == 0 ? 300000 : 600000));
        child.kill();
        const std::vector<int32_t> told = child.drain();
        const int status = child.wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "ended by itself with " << WEXITSTATUS(status);
        int last = next - 1;
        for (int32_t n : told) {
            if (n < 0) {
                folds = std::max(folds, -n - 1);
                continue;
            }
            last = n;
            expected.insert(n);
            expected.erase(n - kWindow);
        }
        DBStore store;
        ASSERT_TRUE(store.connect("acked")) << "round " << round;
        std::set<int> found;
        for (const DBValue& d : store.root()->member("c")->elements()) {
            ASSERT_EQ(d.member("pad")->text(), pad);
            found.insert(static_cast<int>(d.member("n")->number()));
        }
        // The changes after the last answer may have landed or not: the
        // insert, and the removal after it.
        std::set<int> inserted = expected;
        inserted.insert(last + 1);
        std::set<int> removed = inserted;
        removed.erase(last + 1 - kWindow);
        std::string missing;
        for (int n : expected)
            if (!found.count(n))
                missing += " " + std::to_string(n);
        ASSERT_TRUE(found == expected || found == inserted || found == removed)
            << "round " << round << ": " << found.size() << " found, " << expected.size() << " answered, last " << last
            << ", missing" << missing;
        expected = found;
        next = (found.empty() ? last : std::max(last, *found.rbegin())) + 1;
    }
    RecordProperty("folds_seen", folds);
    RecordProperty("changes", next - 1);
    EXPECT_TRUE(std::filesystem::exists("db/acked.db")) << "the rounds ran too few changes to land a fold";
}

// Two servers in one folder, each keeping its own counter in the same
// databases, taking turns at them (a server that finds them held tries
// again), killed at random moments: no database is lost, and no counter
// goes back past what its server was answered.
TEST_F(DBOwnerTest, TwoServersKilledAtRandomLoseNoDatabase)
{
    std::mt19937 random(99);
    int answered[2] = {0, 0};
    int refusals = 0;
    const int kills = killCount(8);
    for (int round = 0; round < kills; ++round) {
        Child servers[2];
        for (int s = 0; s < 2; ++s) {
            const int from = answered[s];
            servers[s] = Child::start([s, from](int to) {
                const std::string id = s == 0 ? "first" : "second";
                const std::string pad(s == 0 ? 3000 : 200, 'q');
                int count = from;
                while (true) {
                    for (const char* name : {"shared", "other"}) {
                        DBStore store;
                        while (!store.connect(name)) {
                            if (!store.refusedAsBusy())
                                _exit(2);
                            tell(to, -1);
                            usleep(1000);
                        }
                        for (int i = 0; i < 20; ++i) {
                            ++count;
                            auto d = doc(R"({"_id":")" + id + R"(","count":)" + std::to_string(count) + "}");
                            d->insertMember("pad", DBValue::ofString(pad));
                            if (!store.update("counters", *doc(R"({"_id":")" + id + R"("})"), std::move(d), 1, 0))
                                _exit(3);
                            tell(to, count);
                        }
                    }
                }
            });
        }
        usleep(20000 + random() % 200000);
        servers[random() % 2].kill();
        usleep(random() % 50000);
        for (Child& server : servers)
            server.kill();
        for (int s = 0; s < 2; ++s) {
            for (int32_t n : servers[s].drain()) {
                if (n < 0)
                    ++refusals;
                else
                    answered[s] = std::max(answered[s], static_cast<int>(n));
            }
            const int status = servers[s].wait();
            ASSERT_TRUE(WIFSIGNALED(status)) << "ended by itself with " << WEXITSTATUS(status);
        }
        // Each database loads, each counter in it is whole, and the newest
        // of the two databases holds at least what was answered last.
        int newest[2] = {0, 0};
        for (const char* name : {"shared", "other"}) {
            DBStore store;
            ASSERT_TRUE(store.connect(name)) << "round " << round << ": " << name;
            if (!store.root()->member("counters"))
                continue;
            for (const DBValue& d : store.root()->member("counters")->elements()) {
                const int s = d.member("_id")->text() == "first" ? 0 : 1;
                ASSERT_EQ(d.member("pad")->text().size(), s == 0 ? 3000u : 200u);
                newest[s] = std::max(newest[s], static_cast<int>(d.member("count")->number()));
            }
        }
        for (int s = 0; s < 2; ++s) {
            EXPECT_GE(newest[s], answered[s]) << "round " << round << ": server " << s;
            answered[s] = std::max(answered[s], newest[s]);
        }
    }
    RecordProperty("refusals", refusals);
    EXPECT_GT(refusals, 0) << "the servers never met at a database";
}
