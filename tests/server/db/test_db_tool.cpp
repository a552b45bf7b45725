/*
 * Runs the database tool in-process through DBTool::run, checking its exit codes, its two output
 * streams and the files it leaves. One test takes a record from a store through export, a text
 * edit and import into a fresh store. The other feeds the tool bad input and compares the target
 * file's bytes afterwards.
 */
#include "DBTestDir.h"

#include "server/db/DBJson.h"
#include "server/db/DBStore.h"
#include "server/db/DBTool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using DBToolTest = DBTestDir;

TEST_F(DBToolTest, ExportsReadableJsonAndImportsARepairedFile)
{
    {
        // This scope destroys the store before the tool opens the same file.
        DBStore store;
        ASSERT_TRUE(store.connect("inv"));
        auto d = parseJsonDocument(R"({"_id":"p1","name":"bob","gold":10})").document;
        d->insertMember("note", DBValue::ofString("line\n\"quoted\""));
        ASSERT_TRUE(store.insert("players", std::move(d)));
    }
    std::ostringstream out, err;
    ASSERT_EQ(DBTool::run({"export", "db/inv.db"}, out, err), 0) << err.str();
    std::string json = out.str();
    EXPECT_NE(json.find("\"name\": \"bob\""), std::string::npos) << json;
    EXPECT_NE(json.find(R"("line\n\"quoted\"")"), std::string::npos) << json;

    // Repair by hand: change the gold and write the file back.
    const size_t at = json.find("\"gold\": 10");
    ASSERT_NE(at, std::string::npos);
    // The search text is exactly 10 characters, 6 for the quoted key, then colon, space and two
    // digits, so the replacement leaves the following text intact.
    json.replace(at, 10, "\"gold\": 25");
    {
        // Closing the stream here flushes the JSON before the import reads it.
        std::ofstream file("fixed.json", std::ios::binary);
        file << json;
    }
    ASSERT_EQ(DBTool::run({"import", "fixed.json", "db/inv.db"}, out, err), 0) << err.str();

    DBStore store;
    ASSERT_TRUE(store.connect("inv"));
    const DBValue& p = store.root()->member("players")->elements().at(0);
    EXPECT_EQ(p.member("gold")->number(), 25.0);
    EXPECT_EQ(p.member("note")->text(), "line\n\"quoted\"");
}

TEST_F(DBToolTest, BadInputIsReportedAndLeavesTheDatabaseAlone)
{
    std::ostringstream out, err;
    // An unknown command gives 2, while a known command that fails gives 1.
    EXPECT_EQ(DBTool::run({"frobnicate"}, out, err), 2);
    EXPECT_EQ(DBTool::run({"export", "db/missing.db"}, out, err), 1);
    {
        std::ofstream file("broken.json");
        // The text stops with the record, the array and the outer object all unclosed.
        file << R"({"players": [ {"name": "bob" )";
    }
    {
        std::ofstream file("db/keep.db");
        file << "old";
    }
    EXPECT_EQ(DBTool::run({"import", "broken.json", "db/keep.db"}, out, err), 1);
    std::ifstream kept("db/keep.db");
    std::string content((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "old");
    // All three runs share err, but only the import was given this name.
    EXPECT_NE(err.str().find("broken.json"), std::string::npos);
}
