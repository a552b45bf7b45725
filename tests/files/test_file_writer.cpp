// The shared writer itself: one file and sets replaced whole, the old
// content kept on every failure, the temporaries cleaned away, and appends
// that either land whole or leave the file at its old length.
#include <gtest/gtest.h>

#include <sys/stat.h>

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
