// The shared writer itself: one file and sets replaced whole, the old
// content kept on every failure, the temporaries cleaned away, and appends
// that either land whole or leave the file at its old length.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FileFaults.h"
#include "core/QXFileWriter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"

using namespace file_faults;

namespace {

TEST(FileWriterTest, ReplacesAFileWholeAndLeavesNoTemporary)
{
    TempFolder dir;
    const std::string path = dir.file("a.txt");
    std::string error;
    ASSERT_TRUE(QXFileWriter::replace(path, std::string("first"), error)) << error;
    ASSERT_TRUE(QXFileWriter::replace(path, std::string("second, longer"), error)) << error;
    EXPECT_EQ(readFile(path), "second, longer");
    ASSERT_TRUE(QXFileWriter::replace(path, std::string(), error)) << error;
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(readFile(path), "");
    EXPECT_EQ(snapshot(dir.path(), false).size(), 1u);

    // A missing folder, or a folder in the target's place, fails with the
    // system's reason, naming the target.
    EXPECT_FALSE(QXFileWriter::replace(dir.file("no/such/b.txt"), std::string("x"), error));
    EXPECT_NE(error.find(dir.file("no/such/b.txt")), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    EXPECT_FALSE(QXFileWriter::replace(dir.file("folder"), std::string("x"), error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
    EXPECT_EQ(snapshot(dir.path(), false).size(), 1u) << "no temporary is left behind";
}

// Every failure of the write, the flush or the close keeps the old file.
TEST(FileWriterTest, AFailureAnywhereKeepsTheOldFile)
{
    TempFolder dir;
    const std::string path = dir.file("keep.dat");
    ASSERT_TRUE(writeFile(path, std::string(1000, 'o')));
    const std::string next(5000, 'n');
    for (Fault fault : {Fault::FirstByte, Fault::Middle, Fault::Sync, Fault::Close}) {
        SCOPED_TRACE(faultName(fault));
        const ChildResult child = runWithFault(fault, 2500, [&] {
            std::string error;
            const bool ok = QXFileWriter::replace(path, next, error);
            std::printf("%s\n", error.c_str());
            return ok;
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.code, 1);
        EXPECT_NE(child.output.find("keep.dat: "), std::string::npos) << child.output;
        EXPECT_EQ(readFile(path), std::string(1000, 'o'));
        EXPECT_EQ(snapshot(dir.path(), false).size(), 1u);
    }
}

// A set renames nothing until all of it was written; one left uncommitted
// removes its temporaries.
TEST(FileWriterTest, ASetLandsWholeOrNotAtAll)
{
    TempFolder dir;
    ASSERT_TRUE(writeFile(dir.file("a"), std::string("old a")));
    ASSERT_TRUE(writeFile(dir.file("b"), std::string("old b")));
    {
        QXFileWriter set;
        ASSERT_TRUE(set.stage(dir.file("a"), std::string("new a")));
        EXPECT_EQ(readFile(dir.file("a")), "old a") << "staged, not yet renamed";
        EXPECT_FALSE(set.stage(dir.file("missing/b"), std::string("new b")));
        EXPECT_FALSE(set.stage(dir.file("a"), std::string("again"))) << "one target once in a set";
    }
    EXPECT_EQ(readFile(dir.file("a")), "old a");
    EXPECT_EQ(snapshot(dir.path(), false).size(), 2u);

    const ChildResult child = runWithFault(Fault::Middle, 3000, [&] {
        QXFileWriter set;
        return set.stage(dir.file("a"), std::string(100, 'a')) && set.stage(dir.file("b"), std::string(6000, 'b')) &&
               set.commit();
    });
    EXPECT_EQ(child.code, 1);
    EXPECT_EQ(readFile(dir.file("a")), "old a");
    EXPECT_EQ(readFile(dir.file("b")), "old b");

    QXFileWriter set;
    ASSERT_TRUE(set.stage(dir.file("a"), std::string("new a")));
    ASSERT_TRUE(set.stage(dir.file("b"), std::string("new b")));
    ASSERT_TRUE(set.commit()) << set.error();
    EXPECT_EQ(readFile(dir.file("a")), "new a");
    EXPECT_EQ(readFile(dir.file("b")), "new b");
    EXPECT_EQ(snapshot(dir.path(), false).size(), 2u);
}

// An append cut short by a full disk is cut off again: the next append
// follows the last whole record.
TEST(FileWriterTest, AnAppendLandsWholeOrLeavesTheOldLength)
{
    TempFolder dir;
    const std::string path = dir.file("log");
    std::string error;
    uint64_t before = 99;
    ASSERT_TRUE(QXFileWriter::appendWhole(path, "one;", 4, error, &before)) << error;
    EXPECT_EQ(before, 0u);
    const ChildResult child = runWithFault(Fault::Middle, 10, [&] {
        std::string childError;
        return QXFileWriter::appendWhole(path, "a record too long;", 18, childError);
    });
    EXPECT_EQ(child.code, 1);
    EXPECT_EQ(readFile(path), "one;");
    ASSERT_TRUE(QXFileWriter::appendWhole(path, "two;", 4, error, &before)) << error;
    EXPECT_EQ(before, 4u);
    EXPECT_EQ(readFile(path), "one;two;");
}

// The temporaries a folder holds: the writer's own names only.
int temporariesIn(const std::string& folder)
{
    int count = 0;
    for (const auto& [name, bytes] : snapshot(folder, false))
        count += isTemporary(name) ? 1 : 0;
    return count;
}

// Two copies of the game saving one file at once: every save lands, and
// every read between them finds one save whole, never one copy's rename of
// the other's half-written bytes.
TEST(FileWriterTest, TwoCopiesSavingOneFileNeverPublishAMix)
{
    TempFolder dir;
    const std::string path = dir.file("slot");
    const std::string contents[2] = {std::string(96 * 1024, 'a'), std::string(64 * 1024, 'b')};
    ASSERT_TRUE(writeFile(path, contents[0]));
    std::fflush(stdout);
    pid_t copies[2];
    for (int c = 0; c < 2; ++c) {
        copies[c] = ::fork();
        if (copies[c] == 0) {
            // A failed save, and a read right after a save that found
            // neither copy's bytes, each set a bit of the exit code.
            int seen = 0;
            for (int n = 0; n < 30; ++n) {
                std::string error;
                seen |= QXFileWriter::replace(path, contents[c], error) ? 0 : 1;
                const std::string now = readFile(path);
                seen |= now == contents[0] || now == contents[1] ? 0 : 2;
            }
            ::_exit(seen);
        }
        ASSERT_GT(copies[c], 0);
    }
    int reads = 0;
    int mixed = 0;
    int running = 2;
    int seen = 0;
    while (running > 0) {
        const std::string now = readFile(path);
        ++reads;
        if (now != contents[0] && now != contents[1])
            ++mixed;
        for (pid_t& pid : copies) {
            int status = 0;
            if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
                seen |= WIFEXITED(status) ? WEXITSTATUS(status) : 4;
                pid = -1;
                --running;
            }
        }
    }
    EXPECT_EQ(seen & 1, 0) << "a save of one copy failed";
    EXPECT_EQ(seen & 2, 0) << "a read right after a save found a mix";
    EXPECT_EQ(seen & 4, 0) << "a copy did not end by itself";
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads between the saves";
    const std::string last = readFile(path);
    EXPECT_TRUE(last == contents[0] || last == contents[1]);
    EXPECT_EQ(temporariesIn(dir.path()), 0);
}

// A save never touches a file of the game's beside its target, whatever the
// names, and a target of any length the system allows can be saved.
TEST(FileWriterTest, FilesBesideTheTargetAreLeftAloneAndLongNamesSave)
{
    struct Case {
        std::string target;
        std::string neighbour;
    };
    const Case cases[] = {
        {"slot", "slot.tmp"},
        {"cfg.ini", "cfg.ini.tmp"},
        {"save", ".save.tmp"},
        // No room for anything added to these names.
        {std::string(252, 'n'), std::string(251, 'n') + ".tmp"},
        {std::string(255, 'm'), std::string(251, 'm') + ".tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.substr(0, 8) + " (" + std::to_string(c.target.size()) + " bytes)");
        TempFolder dir;
        ASSERT_TRUE(writeFile(dir.file(c.neighbour), std::string("the game's own")));
        std::string error;
        ASSERT_TRUE(QXFileWriter::replace(dir.file(c.target), std::string("first"), error)) << error;
        ASSERT_TRUE(QXFileWriter::replace(dir.file(c.target), std::string("saved"), error)) << error;
        EXPECT_EQ(readFile(dir.file(c.target)), "saved");
        EXPECT_EQ(readFile(dir.file(c.neighbour)), "the game's own");
        EXPECT_EQ(snapshot(dir.path(), false).size(), 2u) << "no temporary is left behind";
    }
}

// A link to a save is written through: the link stays, the file it names
// (through a chain of links, or not there yet) gets the bytes. A loop of
// links fails and changes nothing.
TEST(FileWriterTest, ALinkIsWrittenThroughToTheFileItNames)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link, what it holds
        const char* named;                                       // the file the save must land in
        bool existing;
    };
    const Case cases[] = {
        {"relative", {{"save", "real/a.dat"}}, "real/a.dat", true},
        {"absolute", {{"save", "/real/b.dat"}}, "real/b.dat", true},
        {"chain", {{"save", "hop"}, {"hop", "real/c.dat"}}, "real/c.dat", true},
        {"relative to the link's folder", {{"real/save", "d.dat"}}, "real/d.dat", true},
        {"not there yet", {{"save", "real/e.dat"}}, "real/e.dat", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        ASSERT_TRUE(writeFile(dir.file("real/keep"), std::string("k")));
        if (c.existing) {
            ASSERT_TRUE(writeFile(dir.file(c.named), std::string("old")));
        }
        for (const auto& [link, to] : c.links) {
            // An absolute link names the file by the folder's full path.
            const std::string target = to[0] == '/' ? dir.path() + to : to;
            ASSERT_EQ(::symlink(target.c_str(), dir.file(link).c_str()), 0) << link;
        }
        const std::string saved = dir.file(c.links.front().first);
        std::string error;
        ASSERT_TRUE(QXFileWriter::replace(saved, std::string("new"), error)) << error;
        struct stat st {};
        ASSERT_EQ(::lstat(saved.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a plain file";
        EXPECT_EQ(readFile(dir.file(c.named)), "new");
        EXPECT_EQ(temporariesIn(dir.path()), 0);
    }

    TempFolder dir;
    ASSERT_EQ(::symlink("loop-b", dir.file("loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", dir.file("loop-b").c_str()), 0);
    std::string error;
    EXPECT_FALSE(QXFileWriter::replace(dir.file("loop-a"), std::string("x"), error));
    EXPECT_NE(error.find("loop-a: Too many levels of symbolic links"), std::string::npos) << error;
    struct stat st {};
    EXPECT_EQ(::lstat(dir.file("loop-a").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A file the process may not write is refused as a plain open for writing
// would be, although its folder would let a rename through. The save runs
// as an unprivileged user (root writes anything).
TEST(FileWriterTest, AFileTheProcessMayNotWriteIsRefused)
{
    TempFolder dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string path = dir.file("locked.sav");
    ASSERT_TRUE(writeFile(path, std::string("kept")));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const ChildResult child = runWithFault(Fault::None, 0, [&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            std::printf("cannot leave root\n");
            return true;
        }
        std::string error;
        const bool ok = QXFileWriter::replace(path, std::string("new"), error);
        std::printf("%s\n", error.c_str());
        return ok;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.code, 1) << child.output;
    EXPECT_NE(child.output.find("locked.sav: Permission denied"), std::string::npos) << child.output;
    EXPECT_EQ(readFile(path), "kept");
    EXPECT_EQ(snapshot(dir.path(), false).size(), 1u);
}

// Stages a save of the file in a child and kills the child once its
// temporary is written; false when the stage failed.
bool killAfterStaging(const std::string& path)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return false;
    std::fflush(stdout);
    const pid_t killed = ::fork();
    if (killed == 0) {
        QXFileWriter set;
        const bool staged = set.stage(path, std::string("killed"));
        (void)!::write(ready[1], staged ? "y" : "n", 1);
        ::pause();
        ::_exit(0);
    }
    char staged = 0;
    const bool answered = killed > 0 && ::read(ready[0], &staged, 1) == 1;
    ::close(ready[0]);
    ::close(ready[1]);
    if (killed > 0) {
        ::kill(killed, SIGKILL);
        ::waitpid(killed, nullptr, 0);
    }
    return answered && staged == 'y';
}

// A save killed after it wrote its temporary leaves it behind, until the
// next writer alone in the folder sweeps it; a save of the same file while
// another writer holds a live temporary there leaves that one alone (the
// live set still lands), and nothing of the writers' is left once they are
// done.
TEST(FileWriterTest, AKilledSavesTemporaryIsSweptAndALiveOneKept)
{
    TempFolder dir;
    const std::string path = dir.file("slot");
    ASSERT_TRUE(writeFile(path, std::string("old")));
    ASSERT_TRUE(killAfterStaging(path));
    ASSERT_EQ(temporariesIn(dir.path()), 1);

    QXFileWriter live;
    ASSERT_TRUE(live.stage(path, std::string("live"))) << live.error();
    EXPECT_EQ(temporariesIn(dir.path()), 1) << "the killed save's temporary is swept, the live one made";
    const ChildResult other = runWithFault(Fault::None, 0, [&] {
        std::string error;
        return QXFileWriter::replace(path, std::string("other"), error);
    });
    EXPECT_EQ(other.code, 0);
    EXPECT_EQ(readFile(path), "other");
    ASSERT_TRUE(live.commit()) << live.error();
    EXPECT_EQ(readFile(path), "live");
    EXPECT_EQ(snapshot(dir.path(), false).size(), 1u) << "no temporary is left behind";

    // Killed at a later name while a live save held the first: a writer
    // alone in the folder afterwards finds the first name free, and sweeps
    // all the same.
    QXFileWriter first;
    ASSERT_TRUE(first.stage(path, std::string("first"))) << first.error();
    ASSERT_TRUE(killAfterStaging(path));
    ASSERT_GE(temporariesIn(dir.path()), 2);
    ASSERT_TRUE(first.commit()) << first.error();
    std::string error;
    ASSERT_TRUE(QXFileWriter::replace(path, std::string("after"), error)) << error;
    EXPECT_EQ(readFile(path), "after");
    EXPECT_EQ(snapshot(dir.path(), false).size(), 1u) << "no temporary is left behind";
}

// The database's own temporary name is kept.
TEST(FileWriterTest, TheCallersTemporaryNameIsUsed)
{
    TempFolder dir;
    std::string error;
    const std::vector<uint8_t> bytes = {1, 2, 3};
    ASSERT_TRUE(QXFileWriter::replace(dir.file("x.db"), dir.file("x_w.db"), bytes, error)) << error;
    EXPECT_EQ(readFileBytes(dir.file("x.db")), bytes);
    EXPECT_FALSE(fileExists(dir.file("x_w.db")));
}

}  // namespace
