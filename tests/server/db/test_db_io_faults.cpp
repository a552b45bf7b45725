// The store under I/O errors: a read or a write the system fails (EIO, a
// write cut short, a failed fsync, rename or ftruncate) fails the operation
// and loses nothing, at every call of a connect, a change, a fold and a
// stop; and an export reads one moment's database while a fold lands.
// QX_DB_IO_SWEEP=long (tools/durability.sh) fails every call every way;
// the short form fails each call one way, the ways taking turns.
#include "DBIoFaults.h"
#include "DBTestDir.h"
#include "DBTestDocuments.h"

#include "server/db/DBJson.h"
#include "server/db/DBStore.h"
#include "server/db/DBTool.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace db_io_faults;

namespace {

bool longForm()
{
    const char* form = std::getenv("QX_DB_IO_SWEEP");
    return form && std::strcmp(form, "long") == 0;
}

// The documents of collection "c" as "_id" -> v, in their order.
using Model = std::vector<std::pair<int, int>>;

std::string dumpOf(const Model& model)
{
    if (model.empty())
        return "{}";
    std::string out = R"({"c":[)";
    for (size_t i = 0; i < model.size(); ++i)
        out += (i ? "," : "") + std::string(R"({"_id":")") + std::to_string(model[i].first) + R"(","v":)" +
               std::to_string(model[i].second) + "}";
    return out + "]}";
}

struct Change {
    enum Kind { Insert, Update, Remove } kind;
    int id;
    int value;

    bool apply(DBStore& store) const
    {
        const std::string key = R"({"_id":")" + std::to_string(id) + R"("})";
        const std::string full = R"({"_id":")" + std::to_string(id) + R"(","v":)" + std::to_string(value) + "}";
        switch (kind) {
        case Insert:
            return store.insert("c", doc(full));
        case Update:
            return store.update("c", *doc(key), doc(full), false, false);
        case Remove:
            return store.remove("c", *doc(key), true);
        }
        return false;
    }
    void apply(Model& model) const
    {
        for (size_t i = 0; i < model.size(); ++i) {
            if (model[i].first != id)
                continue;
            if (kind == Update)
                model[i].second = value;
            else if (kind == Remove)
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
        if (kind == Insert)
            model.emplace_back(id, value);
    }
};

// Before the fault: a file of six documents and a journal of changes since,
// as a kill leaves them. In the fault's phase: a change of every kind, on
// documents of the file and of the journal.
const Change kBefore[] = {{Change::Insert, 1, 1}, {Change::Insert, 2, 2}, {Change::Insert, 3, 3},
                          {Change::Insert, 4, 4}, {Change::Insert, 5, 5}, {Change::Insert, 6, 6}};
const Change kJournalled[] = {
    {Change::Insert, 7, 7}, {Change::Insert, 8, 8}, {Change::Update, 2, 20}, {Change::Remove, 3, 0}};
const Change kChanges[] = {{Change::Insert, 9, 9},  {Change::Update, 1, 100}, {Change::Remove, 4, 0},
                           {Change::Update, 7, 70}, {Change::Remove, 8, 0},   {Change::Insert, 10, 10}};

enum class Phase { Connect, Append, Fold, Stop };
const char* phaseName(Phase phase)
{
    switch (phase) {
    case Phase::Connect:
        return "connect";
    case Phase::Append:
        return "append";
    case Phase::Fold:
        return "fold";
    case Phase::Stop:
        return "stop";
    }
    return "?";
}

struct Outcome {
    bool exited = false;
    bool connected = false;
    std::vector<bool> answers;
    std::vector<Call> calls;
    bool fired = false;
};

// Runs the phase in a child process under the plan (armed when the phase
// begins); the child ends at once after it, as a kill would end it.
Outcome runPhase(Phase phase, const Plan& plan)
{
    int fds[2];
    if (pipe(fds) != 0)
        return Outcome();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::vector<int32_t> said;
        DBStore store;
        if (phase == Phase::Connect)
            arm(plan);
        const bool connected = store.connect("kt");
        said.push_back(connected);
        if (connected) {
            if (phase == Phase::Append)
                arm(plan);
            for (const Change& change : kChanges)
                said.push_back(change.apply(store) ? 1 : 0);
            if (phase == Phase::Fold) {
                arm(plan);
                store.requestFold();
                store.waitForFolds(20000ms);
            } else if (phase == Phase::Stop) {
                arm(plan);
                store.close();
            }
        }
        const bool wasFired = fired();
        const std::vector<Call> calls = disarm();
        said.insert(said.begin(), static_cast<int32_t>(said.size()));
        said.push_back(wasFired);
        for (Call call : calls)
            said.push_back(static_cast<int32_t>(call));
        const size_t bytes = said.size() * sizeof(int32_t);
        if (write(fds[1], said.data(), bytes) != static_cast<ssize_t>(bytes))
            _exit(4);
        _exit(0);
    }
    close(fds[1]);
    std::string got;
    char chunk[4096];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        got.append(chunk, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome outcome;
    outcome.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::vector<int32_t> said(got.size() / sizeof(int32_t));
    std::memcpy(said.data(), got.data(), said.size() * sizeof(int32_t));
    if (said.size() < 2)
        return outcome;
    const size_t answers = static_cast<size_t>(said[0]);
    outcome.connected = said[1] != 0;
    for (size_t i = 2; i <= answers && i < said.size(); ++i)
        outcome.answers.push_back(said[i] != 0);
    if (answers + 1 < said.size())
        outcome.fired = said[answers + 1] != 0;
    for (size_t i = answers + 2; i < said.size(); ++i)
        outcome.calls.push_back(static_cast<Call>(said[i]));
    return outcome;
}

// Lets the store go as a kill would: the files stay as they are now.
void closeAsIfKilled(DBStore& store)
{
    const DBFiles killed = dbFiles();
    store.close();
    restoreDbFiles(killed);
}

class DBIoFaultTest : public DBTestDir {
protected:
    void SetUp() override
    {
        DBTestDir::SetUp();
        DBStore store;
        ASSERT_TRUE(store.connect("kt"));
        for (const Change& change : kBefore) {
            ASSERT_TRUE(change.apply(store));
            change.apply(mBase);
        }
        ASSERT_TRUE(store.save());
        for (const Change& change : kJournalled) {
            ASSERT_TRUE(change.apply(store));
            change.apply(mBase);
        }
        mBaseFiles = dbFiles();
        ASSERT_TRUE(mBaseFiles.count("kt.journal"));
        store.close();
        mRestFiles = dbFiles();
        ASSERT_FALSE(mRestFiles.count("kt.journal"));
    }

    // A start without faults after the phase: it connects, finds every
    // change answered true and none answered false, and no file was set
    // aside. Empty when so, else what differs.
    std::string checkCleanStart(const Outcome& outcome) { return checkCleanStart(outcome, mBase); }
    // `pads`: the documents of collection "pad" the base holds besides.
    std::string checkCleanStart(const Outcome& outcome, const Model& base, int pads = 0)
    {
        if (!outcome.exited)
            return "the phase did not end by itself";
        Model expected = base;
        for (size_t i = 0; i < outcome.answers.size(); ++i)
            if (outcome.answers[i])
                kChanges[i].apply(expected);
        std::string aside;
        for (const auto& entry : fs::directory_iterator("db")) {
            const std::string name = entry.path().filename().string();
            if (name.find(".bad") != std::string::npos || name.find(".stale") != std::string::npos)
                aside += " " + name;
        }
        testing::internal::CaptureStderr();
        DBStore store;
        const bool connected = store.connect("kt");
        const std::string lines = testing::internal::GetCapturedStderr();
        if (!connected)
            return "the clean start does not connect: " + lines;
        DBValue changed(DBValue::Object);
        if (const DBValue* c = store.root()->member("c"))
            changed.insertMember("c", c->clone());
        const std::string found = dump(&changed);
        if (found != dumpOf(expected))
            return "the clean start holds " + found + ", answered " + dumpOf(expected);
        if (store.count("pad") != pads)
            return "the clean start holds " + std::to_string(store.count("pad")) + " of " + std::to_string(pads) +
                   " padded documents";
        if (!aside.empty())
            return "set aside:" + aside;
        return "";
    }

    Model mBase;
    // The database with changes in its journal, as a kill leaves it; and
    // the same at rest, its file alone.
    DBFiles mBaseFiles;
    DBFiles mRestFiles;
};

}  // namespace

// The journal cannot be read at a start, at its header or at its first
// record: the connect answers false and names the error, and nothing is
// set aside or cut; the start after it holds everything. Taking the error
// for damage set the journal aside (a database of 0 documents) or cut it
// to its header.
TEST_F(DBIoFaultTest, AReadErrorAtAStartFailsTheConnectAndCutsNothing)
{
    for (int at : {1, 2, 3}) {
        SCOPED_TRACE(at);
        restoreDbFiles(mBaseFiles);
        arm(Plan{static_cast<uint32_t>(Call::Pread), at, Fault::Eio, 0});
        testing::internal::CaptureStderr();
        bool connected = true;
        {
            DBStore store;
            connected = store.connect("kt");
            if (connected)
                for (const Change& change : kChanges)
                    change.apply(store);
        }
        const std::string lines = testing::internal::GetCapturedStderr();
        const bool hit = fired();
        disarm();
        if (!hit)
            continue;
        EXPECT_FALSE(connected);
        EXPECT_NE(lines.find("cannot read ./db/kt.journal: Input/output error"), std::string::npos) << lines;
        EXPECT_EQ(dbFiles(), mBaseFiles) << "a file was changed, cut or set aside";
        Outcome untouched;
        untouched.exited = true;
        EXPECT_EQ(checkCleanStart(untouched), "");
    }
}

// One read of the journal fails while the store's thread folds it: the
// fold fails and tries again later; no file short of the changes lands.
// The fold used to take the failed read for the journal's end and land a
// file without the rest, which no start could then read with its journal.
TEST_F(DBIoFaultTest, AReadErrorDuringAFoldFailsTheFold)
{
    restoreDbFiles(mBaseFiles);
    DBStore store;
    ASSERT_TRUE(store.connect("kt"));
    // A journal past the reader's first block, so the fold reads it twice.
    const std::string pad(4000, 'p');
    testing::internal::CaptureStderr();
    arm(Plan{static_cast<uint32_t>(Call::Pread), 2, Fault::Eio, 0});
    for (int n = 0; store.pendingJournalBytes() < store.foldThreshold(); ++n)
        ASSERT_TRUE(store.insert("pad", doc("{n:" + std::to_string(n) + ",pad:\"" + pad + "\"}")));
    ASSERT_TRUE(store.waitForFolds(20000ms));
    const bool hit = fired();
    disarm();
    const std::string lines = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(hit);
    EXPECT_EQ(store.foldsDone(), 0) << lines;
    EXPECT_EQ(store.foldsFailed(), 1);
    EXPECT_NE(lines.find("not folded (its journal keeps the changes): cannot read ./db/kt.journal"), std::string::npos)
        << lines;
    const std::string held = dump(store.root());
    closeAsIfKilled(store);
    DBStore again;
    ASSERT_TRUE(again.connect("kt"));
    EXPECT_EQ(dump(again.root()), held);
}

// A record written half-way whose cut-back fails too: the store takes no
// change while the part stays (each answered false, saying why), and takes
// them again once the cut succeeds. Records appended behind the part were
// lost or misapplied at the next start.
TEST_F(DBIoFaultTest, AnAppendThatCannotBeCutBackStopsTheChangesUntilItIs)
{
    restoreDbFiles(mBaseFiles);
    Outcome outcome;
    outcome.exited = true;
    testing::internal::CaptureStderr();
    {
        DBStore store;
        ASSERT_TRUE(store.connect("kt"));
        ASSERT_TRUE(kChanges[0].apply(store));
        outcome.answers.push_back(true);
        // The write cut halfway, its retry and the cut-back failing, and
        // the cuts the next two changes try.
        arm(Plan{static_cast<uint32_t>(Call::Write) | static_cast<uint32_t>(Call::Ftruncate), 1, Fault::Short, 4});
        for (size_t i = 1; i < std::size(kChanges); ++i)
            outcome.answers.push_back(kChanges[i].apply(store));
        disarm();
        closeAsIfKilled(store);
    }
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.answers, (std::vector<bool>{true, false, false, false, true, true})) << lines;
    EXPECT_NE(lines.find("no change is taken until it can be"), std::string::npos) << lines;
    EXPECT_EQ(checkCleanStart(outcome), "");
}

// An export while a fold lands, at each of the export's reads and writes:
// it gives the database as it is, never the file of the fold before with
// the journal left out.
TEST_F(DBIoFaultTest, AnExportDuringAFoldGivesTheCurrentDatabase)
{
    restoreDbFiles(mBaseFiles);
    DBStore store;
    ASSERT_TRUE(store.connect("kt"));
    auto exported = [] {
        std::ostringstream out, err;
        const int code = DBTool::run({"export", "db/kt.db"}, out, err);
        DBJsonParseResult parsed = parsePlainJsonDocument(out.str());
        return code == 0 && parsed.document ? dump(parsed.document.get()) : "failed: " + err.str();
    };
    arm(Plan{});
    exported();
    const size_t calls = disarm().size();
    ASSERT_GT(calls, 3u);
    for (int at = 1; at <= static_cast<int>(calls); ++at) {
        SCOPED_TRACE(at);
        ASSERT_TRUE(store.insert("c", doc(R"({"_id":"x)" + std::to_string(at) + R"(","v":0})")));
        armAction(kEveryCall, at, [&store] { ASSERT_TRUE(store.save()); });
        const std::string json = exported();
        disarm();
        EXPECT_EQ(json, dump(store.root()));
    }
}

// The sweep: each call of a connect, of the changes, of a fold and of a
// stop fails in turn (once; cut short, with the next two calls failing; and
// from there on, a disk gone bad), on a database with a journal, one at rest
// as its file alone and a new one, each phase followed by a clean start.
TEST_F(DBIoFaultTest, AnIoErrorAtAnyCallLosesNoChangeAnswered)
{
    struct Way {
        const char* name;
        Fault fault;
        int more;
    };
    const Way ways[] = {{"once", Fault::Eio, 0}, {"short", Fault::Short, 2}, {"from-there-on", Fault::Eio, -1}};
    struct Base {
        const char* name;
        const DBFiles* files;
        Model model;
        int pads;
        // The phases the short form sweeps on it: the database with a
        // journal in every phase; the others where their calls differ
        // (the journal made by the first change; a fold without a file).
        std::vector<Phase> shortForm;
    };
    const bool all = longForm();
    // The long form also sweeps a journal longer than the reader's block
    // (over a file large enough that it is no fold's worth yet): each pass
    // reads it in several calls.
    DBFiles longJournal;
    const int pads = 870;
    if (all) {
        restoreDbFiles(mBaseFiles);
        DBStore store;
        ASSERT_TRUE(store.connect("kt"));
        const std::string pad(4000, 'p');
        for (int n = 0; n < pads; ++n) {
            ASSERT_TRUE(store.insert("pad", doc("{n:" + std::to_string(n) + ",pad:\"" + pad + "\"}")));
            if (n == 600) {
                ASSERT_TRUE(store.save());
            }
        }
        ASSERT_GT(store.pendingJournalBytes(), size_t(1) << 20);
        ASSERT_LT(store.pendingJournalBytes(), store.foldThreshold());
        longJournal = dbFiles();
        closeAsIfKilled(store);
    }
    const DBFiles none;
    const Base bases[] = {
        {"journal", &mBaseFiles, mBase, 0, {Phase::Connect, Phase::Append, Phase::Fold, Phase::Stop}},
        {"at rest", &mRestFiles, mBase, 0, {Phase::Append}},
        {"new", &none, Model(), 0, {Phase::Fold}},
        {"long journal", &longJournal, mBase, pads, {}},
    };
    int points = 0;
    int turn = 0;
    std::map<std::string, int> byCall;
    for (const Base& base : bases) {
        SCOPED_TRACE(base.name);
        for (Phase phase : {Phase::Connect, Phase::Append, Phase::Fold, Phase::Stop}) {
            if (!all && std::find(base.shortForm.begin(), base.shortForm.end(), phase) == base.shortForm.end())
                continue;
            SCOPED_TRACE(phaseName(phase));
            restoreDbFiles(*base.files);
            const Outcome counted = runPhase(phase, Plan{});
            ASSERT_TRUE(counted.exited);
            ASSERT_EQ(checkCleanStart(counted, base.model, base.pads), "");
            for (int at = 1; at <= static_cast<int>(counted.calls.size()); ++at) {
                const std::string call = callName(counted.calls[static_cast<size_t>(at) - 1]);
                for (size_t w = 0; w < std::size(ways); ++w) {
                    // The short form takes the ways in turn.
                    if (!all && w != static_cast<size_t>(turn % static_cast<int>(std::size(ways))))
                        continue;
                    SCOPED_TRACE(std::to_string(at) + " " + ways[w].name + " (" + call + ")");
                    restoreDbFiles(*base.files);
                    const Outcome outcome = runPhase(phase, Plan{kEveryCall, at, ways[w].fault, ways[w].more});
                    ASSERT_EQ(checkCleanStart(outcome, base.model, base.pads), "");
                    ++points;
                    ++byCall[call];
                }
                ++turn;
            }
            RecordProperty(std::string("calls_") + base.name + "_" + phaseName(phase),
                           static_cast<int>(counted.calls.size()));
        }
    }
    RecordProperty("injection_points", points);
    for (const auto& [call, n] : byCall)
        RecordProperty("points_" + call, n);
}
