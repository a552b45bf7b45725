#include "DBTestDir.h"

#include "tests/support/PeakLiveBytes.h"

#include "server/db/DBJson.h"
#include "server/db/DBLuaConvert.h"
#include "server/db/DBScriptApi.h"
#include "server/db/DBStore.h"
#include "server/db/DBValue.h"

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

int traceback(lua_State* L)
{
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "traceback");
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

}  // namespace

class DBScriptTest : public DBTestDir {
protected:
    void SetUp() override
    {
        DBTestDir::SetUp();
        L = luaL_newstate();
        luaL_openlibs(L);
        registerDBScriptApi(L);
    }

    void TearDown() override
    {
        lua_close(L);
        DBTestDir::TearDown();
    }

    // Empty on success, else the error text.
    std::string run(const std::string& chunk)
    {
        lua_pushcfunction(L, traceback);
        std::string error;
        if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") != 0 || lua_pcall(L, 0, 0, -2) != 0)
            error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
        lua_settop(L, 0);
        return error;
    }

    std::string runFile(const std::string& path)
    {
        lua_pushcfunction(L, traceback);
        std::string error;
        if (luaL_loadfile(L, path.c_str()) != 0 || lua_pcall(L, 0, 0, -2) != 0)
            error = lua_tostring(L, -1);
        lua_settop(L, 0);
        return error;
    }

    lua_State* L = nullptr;
};

TEST_F(DBScriptTest, ServerScriptUsesEveryFunction)
{
    EXPECT_EQ(runFile(QX_TEST_DATA_DIR "/db_scripts/test_db_api.lua"), "");
    // The handles were destroyed: the database rests as its file alone.
    EXPECT_TRUE(std::filesystem::exists("db/save.db"));
    EXPECT_FALSE(std::filesystem::exists("db/save.journal"));
    EXPECT_FALSE(std::filesystem::exists("db/save_w.db"));

    // A new server state, as after a restart, reads the same data.
    lua_close(L);
    L = luaL_newstate();
    luaL_openlibs(L);
    registerDBScriptApi(L);
    EXPECT_EQ(run(R"(
        local db = _CreateDB()
        assert(_ConnectDB(db, "", "save", "", ""))
        assert(_CountDB(db, "players", {}) == 4)
        assert(_CountDB(db, "guilds", {}) == 1)
        assert(_CountDB(db, "items", {}) == 0)
        local cur = _FindDB(db, "awkward", {})
        local w = {}
        assert(_NextCursor(cur, w))
        assert(w.text == 'quote " comma , colon : braces {} [] tab\t cr\r lf\n back\\slash')
        assert(w.third == 1 / 3 and w.big == 1e300 and w.inf == math.huge and w.neg == -0.0000001)
        _DestroyDB(db)
    )"),
              "");
}

// Script values as stored in the tree, and the way back.
TEST_F(DBScriptTest, TablesBecomeTreesWithDecimalKeys)
{
    ASSERT_EQ(run("a = {10, 20, x = 1} b = {10, 20} c = {s = {5, 6}, f = print, [3] = true} "
                  "d = {} for i = 1, 12 do d[i] = i * i end e = {} for i = 12, 1, -1 do e['k' .. i] = -i end"),
              "");
    struct Case {
        const char* global;
        const char* json;
    };
    const Case cases[] = {
        {"a", R"({"1":10,"2":20,"x":1})"},
        {"b", R"({"1":10,"2":20})"},
        {"c", R"({"3":true,"s":{"1":5,"2":6}})"},
        // Keys in the order they sort in, not the order the table holds them.
        {"d", R"({"1":1,"10":100,"11":121,"12":144,"2":4,"3":9,"4":16,"5":25,"6":36,"7":49,"8":64,"9":81})"},
        {"e", R"({"k1":-1,"k10":-10,"k11":-11,"k12":-12,"k2":-2,"k3":-3,"k4":-4,"k5":-5,"k6":-6,"k7":-7,"k8":-8,)"
              R"("k9":-9})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.global);
        lua_getglobal(L, c.global);
        DBValue tree(DBValue::Object);
        ASSERT_TRUE(luaTableToDocument(L, -1, tree));
        lua_pop(L, 1);
        std::string json;
        writePlainJson(tree, json);
        EXPECT_EQ(json, c.json);
    }
    lua_pushnumber(L, 1);
    DBValue unused(DBValue::Object);
    EXPECT_FALSE(luaTableToDocument(L, -1, unused));
    lua_pop(L, 1);

    // Keys "", "0" and digit strings come back as numbers; others as text.
    DBValue::Ptr tree = parsePlainJsonDocument(R"({"":"empty","007":"seven","x":[1,{"y":2}]})").document;
    lua_newtable(L);
    fillTableFromObject(L, *tree);
    lua_setglobal(L, "t");
    EXPECT_EQ(run("assert(t[0] == 'empty' and t[7] == 'seven' and t.x[1] == 1 and t.x[2].y == 2)"), "");

    // A value of no known kind cannot be made: it reads as null, and
    // reaches a script as nil.
    DBValue odd(static_cast<DBValue::Type>(9));
    EXPECT_EQ(odd.type(), DBValue::Null);
    lua_pushcfunction(L, [](lua_State* S) {
        pushDocumentValue(S, *static_cast<const DBValue*>(lua_touserdata(S, 1)));
        return 1;
    });
    lua_pushlightuserdata(L, &odd);
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0) << lua_tostring(L, -1);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
}

// Values a database cannot hold faithfully, and misused arguments, are
// script errors naming the problem.
TEST_F(DBScriptTest, BadValuesAndArgumentsRaiseScriptErrors)
{
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"local t = {} t.self = t _InsertDB(db, 'c', {x = t})", "nesting deeper than"},
        {"local t = {} for i = 1, 300 do t = {t} end _InsertDB(db, 'c', {x = t})", "nesting deeper than"},
        {"_InsertDB(db, 'c', {[1.5] = 'a'})", "is not an integer"},
        {"_InsertDB(db, 'c', {v = {[0.25] = 1, [1] = 2}})", "is not an integer"},
        {"_InsertDB(db, 'c', {[1] = 'n', ['1'] = 's', x = 1})", "appears twice"},
        {"_InsertDB(db, 'c', {[true] = 1})", " table key require string or number"},
        {"_InsertDB(db, 'c', {id = setmetatable({5}, {__oid = 1})})", "key=id  is oid not type=3"},
        {"_InsertDB(db, 'c', {id = setmetatable({}, {__oid = 1})})", "key=id  is oid not type=-1"},
        {"_InsertDB(db, 'c', 42)", "table or JSON text expected"},
        {"_CountDB(db, 'c', nil)", "table or JSON text expected"},
        {"_InsertDB(db, 'c', '{\"a\":' .. string.rep('[', 1000))", "bad JSON text"},
        {"_DeleteDB(db, 'c', {}, true)", "number expected, got boolean"},
        {"_UpdateDB(db, 'c', {}, {}, 1, false)", "number expected, got boolean"},
        {"_FindDB(db, 'c', {}, {}, 'x')", "number expected"},
        {"_FindDB(db, 'c', {}, {}, 1, 2, {})", "string expected"},
        {"_ConnectDB(db, 1, 'n', {}, '')", "string expected"},
        {"_ConnectDB(db, '', 'acc_w', '', '')", "\"acc_w.db\" is the temporary file of database \"acc\""},
        {"_InsertDB(db, 'c', {}) _InsertDB(_FindDB(db, 'c', {}), 'c', {})", "QXDBStore expected"},
        {"_NextCursor(db, {})", "QXDBCursor expected"},
        {"_InsertDB(db, 'c', {a = 1}) local c = _FindDB(db, 'c', {}) _NextCursor(c, 5)", "args #1  request a table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_EQ(run("db = _CreateDB() assert(_ConnectDB(db, '', 'err', '', ''))"), "");
        const std::string error = run(c.script);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        ASSERT_EQ(run("_DestroyDB(db) db = nil collectgarbage()"), "");
    }
}

// A document is taken as deep as the database file holds it and no deeper,
// from a table and from JSON text alike, by insert and by update: what was
// taken saves and reads back, and the file's fold never meets a document it
// cannot write. Documents one or two levels deeper were taken, and then
// every fold and save of the database failed.
TEST_F(DBScriptTest, ADocumentIsTakenOnlyAsDeepAsTheFileHoldsIt)
{
    ASSERT_EQ(run(R"(
        function nested(levels)
          local t = {v = 1}
          for i = 2, levels do t = {t} end
          return t
        end
        function nestedText(levels)
          return string.rep('{"a":', levels - 1) .. '{"v":1}' .. string.rep('}', levels - 1)
        end
        db = _CreateDB()
        assert(_ConnectDB(db, "", "deep", "", ""))
    )"),
              "");
    struct Case {
        const char* call;
        int levels;
        const char* outcome;
    };
    const Case cases[] = {
        {"_InsertDB(db, 'c', nested(%d))", kDBMaxDocumentDepth, "true"},
        {"_InsertDB(db, 'c', nested(%d))", kDBMaxDocumentDepth + 1, "nesting deeper than 254"},
        {"_InsertDB(db, 'c', nested(%d))", kDBMaxDocumentDepth + 2, "nesting deeper than 254"},
        {"_InsertDB(db, 'c', nestedText(%d))", kDBMaxDocumentDepth, "true"},
        {"_InsertDB(db, 'c', nestedText(%d))", kDBMaxDocumentDepth + 1, "false"},
        {"_UpdateDB(db, 'c', {}, nestedText(%d), 1)", kDBMaxDocumentDepth + 2, "false"},
        {"_UpdateDB(db, 'new', {}, nested(%d), 1)", kDBMaxDocumentDepth + 1, "nesting deeper than 254"},
    };
    for (const Case& c : cases) {
        char call[96];
        std::snprintf(call, sizeof call, c.call, c.levels);
        SCOPED_TRACE(call);
        const std::string error = run(std::string("answer = tostring(") + call + ")");
        if (error.empty()) {
            lua_getglobal(L, "answer");
            EXPECT_STREQ(lua_tostring(L, -1), c.outcome);
            lua_pop(L, 1);
        } else {
            EXPECT_NE(error.find(c.outcome), std::string::npos) << error;
        }
    }
    DBStore* store = nullptr;
    lua_getglobal(L, "db");
    store = dbStoreAt(L, -1);
    lua_pop(L, 1);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->count("c"), 2);
    EXPECT_EQ(store->count("new"), 0);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(store->save());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(run("_DestroyDB(db) db = _CreateDB() assert(_ConnectDB(db, '', 'deep', '', '')) "
                  "assert(_CountDB(db, 'c', {}) == 2) _DestroyDB(db)"),
              "");
}

TEST_F(DBScriptTest, FunctionsAreSkippedAndSequencesComeBack)
{
    EXPECT_EQ(run(R"(
        local db = _CreateDB()
        assert(_ConnectDB(db, "", "seq", "", ""))
        assert(_InsertDB(db, "c", { _id = "1", f = print, list = { 10, 20 }, mixed = { 10, 20, x = 1 } }))
        local cur = _FindDB(db, "c", '{"_id":"1"}')
        local t = {}
        assert(_NextCursor(cur, t))
        assert(t.f == nil)
        assert(#t.list == 2 and t.list[2] == 20)
        assert(t.mixed[1] == 10 and t.mixed.x == 1)
        -- a cursor that is never freed is released with its box
        cur = nil
        db = nil
        collectgarbage()
    )"),
              "");
}

// A cursor's fill assigns string keys through the table's metamethods,
// which may free the cursor, read it to its end or read it again while the
// fill is half done: the fill still reads the whole result, and the cursor
// goes on as the script left it.
TEST_F(DBScriptTest, MetamethodsOfTheFilledTableMayFreeOrReadTheCursor)
{
    EXPECT_EQ(run(R"(
        local db = _CreateDB()
        assert(_ConnectDB(db, "", "fill", "", ""))
        assert(_InsertDB(db, "c", {_id = "1", a = 1, b = {x = 2}, c = "t"}))
        assert(_InsertDB(db, "c", {_id = "2", a = 2}))
        local steps = {
          free = function(cur) _FreeCursor(cur) end,
          drain = function(cur) while _NextCursor(cur, {}) do end end,
          again = function(cur) _NextCursor(cur, {}) end,
          destroy = function(cur) _DestroyDB(db) db = nil end,
        }
        local after = {free = false, drain = false, again = false, destroy = true}
        for _, how in ipairs({"free", "drain", "again", "destroy"}) do
          local cur = _FindDB(db, "c", {})
          local calls = 0
          local function step()
            calls = calls + 1
            if calls == 1 then steps[how](cur) end
          end
          local target = setmetatable({}, {
            __newindex = function(t, k, v) step() rawset(t, k, v) end,
            __index = function(t, k) step() return nil end,
          })
          assert(_NextCursor(cur, target), how)
          assert(calls > 0, how)
          assert(rawget(target, "_id") == "1" and rawget(target, "a") == 1 and rawget(target, "c") == "t", how)
          assert(rawget(target, "b").x == 2, how)
          local more = {}
          assert(_NextCursor(cur, more) == after[how], how)
          assert(more.a == (after[how] and 2 or nil), how)
          _FreeCursor(cur)
        end
    )"),
              "");
}

// A game reads the top of its ranking each turn and drops the cursor, as
// Lua code drops any value: the copies the cursors hold go as fast as they
// come, with no _FreeCursor and no collection the script asks for.
TEST_F(DBScriptTest, DroppedCursorsGoAsFastAsTheirCopiesCome)
{
    ASSERT_EQ(run(R"(
        db = _CreateDB()
        assert(_ConnectDB(db, "", "rank", "", ""))
        local pad = string.rep("x", 1000)
        for i = 1, 300 do assert(_InsertDB(db, "players", {_id = "p" .. i, score = i, bio = pad})) end
        local c = _FindDB(db, "players", {})
        _FreeCursor(c)
    )"),
              "");
    lua_gc(L, LUA_GCCOLLECT, 0);
    ASSERT_EQ(run("held = _FindDB(db, 'players', {})"), "");
    const size_t one = dbCursorBytes(L);
    ASSERT_GT(one, 300u * 1000);
    ASSERT_EQ(run("_FreeCursor(held) held = nil"), "");
    EXPECT_EQ(dbCursorBytes(L), 0u);

    PeakLiveBytes::reset();
    ASSERT_EQ(run(R"(
        for k = 1, 100 do
          local c = _FindDB(db, "players", {})
          local top = {}
          assert(_NextCursor(c, top) and top.score == 1)
        end
    )"),
              "");
    // Dropped ones kept until a collection the small heap asks for would
    // reach a hundred cursors' copies.
    const size_t peak = PeakLiveBytes::get();
    if (PeakLiveBytes::measured()) {
        EXPECT_LT(peak, 6 * one) << "one cursor holds " << one;
    }
    EXPECT_LT(dbCursorBytes(L), 4 * one);
}

// The open cursors together hold at most their bound: past it a find
// collects the dropped ones, then refuses with a script error that says
// what to do; a cursor read to its end or freed gives its share back.
TEST_F(DBScriptTest, OpenCursorsHoldNoMoreThanTheirBound)
{
    ASSERT_EQ(run(R"(
        db = _CreateDB()
        assert(_ConnectDB(db, "", "bound", "", ""))
        for i = 1, 50 do assert(_InsertDB(db, "c", {_id = i, text = string.rep("t", 100)})) end
        held = {_FindDB(db, "c", {})}
    )"),
              "");
    const size_t one = dbCursorBytes(L);
    ASSERT_GT(one, 0u);
    setDBCursorBound(L, 3 * one);
    EXPECT_EQ(run(R"(
        -- Dropped ones never reach the bound.
        for k = 1, 20 do assert(_FindDB(db, "c", {})) end
        held[2] = _FindDB(db, "c", {})
        held[3] = _FindDB(db, "c", {})
        local ok, err = pcall(_FindDB, db, "c", {})
        assert(not ok and err:find("_FreeCursor", 1, true), tostring(err))
        _FreeCursor(held[1])
        assert(_FindDB(db, "c", {}))
        while _NextCursor(held[2], {}) do end
        held[1] = _FindDB(db, "c", {})
        assert(held[1] and _CountCursor(held[1]) == 50)
    )"),
              "");
    EXPECT_LE(dbCursorBytes(L), 3 * one);
}

TEST_F(DBScriptTest, UnreadableDatabaseFileMakesConnectAnswerFalse)
{
    {
        std::FILE* f = std::fopen("db/bad.db", "wb");
        ASSERT_NE(f, nullptr);
        std::fputc('x', f);
        std::fclose(f);
    }
    EXPECT_EQ(run(R"(
        local db = _CreateDB()
        assert(_ConnectDB(db, "", "bad", "", "") == false)
        assert(_InsertDB(db, "c", {a = 1}) == false)
        assert(_ConnectDB(db, "", "../outside", "", "") == false)
        _DestroyDB(db)
    )"),
              "");
    EXPECT_EQ(std::filesystem::file_size("db/bad.db"), 1u);
}
