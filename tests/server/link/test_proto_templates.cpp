#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "../core/ServerTestSupport.h"
#include "server/link/ProtoTemplateTable.h"
#include "server/link/SendPacket.h"

namespace {

// The template table on a state of its own: _ProtoTemplateToTree's work
// without the server thread, so what a definition leaves behind shows.
class ProtoTemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, &ProtoTemplateTest::defineFn, 1);
        lua_setglobal(L, "define");
    }
    void TearDown() override { lua_close(L); }

    static int defineFn(lua_State* state)
    {
        auto* self = static_cast<ProtoTemplateTest*>(lua_touserdata(state, lua_upvalueindex(1)));
        const int id = static_cast<int>(luaL_checkinteger(state, 1));
        lua_settop(state, 2);
        self->templates.define(id, state);
        return 0;
    }

    // Empty on success, else the error.
    std::string run(const std::string& chunk)
    {
        if (luaL_dostring(L, chunk.c_str()) == 0)
            return "";
        std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return error;
    }

    TempWorkingFolder dir;
    CapturedStream out{dir.path() + "/out.txt"};
    ProtoTemplateTable templates{out.file()};
    lua_State* L = nullptr;
};

}  // namespace

TEST_F(ProtoTemplateTest, ADefinitionThatMeetsItselfIsRefusedBeforeAnythingIsBuilt)
{
    struct Case {
        const char* name;
        const char* definition;  // chunk that sets d
        const char* line;
    } cases[] = {
        {"itself", "d = {} d[1] = {'self', d, 1}", "message template 500 contains itself\n"},
        {"itself two levels down", "d = {} d[1] = {'v', 'INT', 1} d[2] = {'r', {{'back', d, 2}}, 1}",
         "message template 500 contains itself\n"},
        {"a record that holds its own record", "local r = {} r[1] = {'x', r, 1} d = {{'r', r, 1}}",
         "message template 500 contains itself\n"},
        {"a chain deeper than the bound", "d = {{'v', 'INT', 1}} for i = 1, 40 do d = {{'n' .. i, d, 1}} end",
         "message template 500 nesting too deep\n"},
        {"more fields than the bound",
         "local r = {} for i = 1, 40000 do r[i] = {'f' .. i, 'CHAR', 1} end d = {{'a', r, 1}, {'b', r, 1}}",
         "message template 500 too large\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = out.text().size();
        ASSERT_EQ(run(c.definition), "");
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(run("define(500, d)"), "");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_FALSE(templates.defined(500));
        EXPECT_EQ(out.text().substr(before), c.line);
        // No nested id was taken, none was built.
        EXPECT_FALSE(templates.defined(ProtoTemplateTable::kFirstNestedId + 1));
    }
    // The next nested record takes the first nested id, and a message
    // template defined with an id past it keeps its own fields.
    ASSERT_EQ(run("define(501, {{'rec', {{'hp', 'INT', 1}}, 1}})"), "");
    EXPECT_TRUE(templates.defined(501));
    EXPECT_TRUE(templates.defined(ProtoTemplateTable::kFirstNestedId + 1));
    EXPECT_FALSE(templates.defined(ProtoTemplateTable::kFirstNestedId + 2));
    ASSERT_EQ(run("define(20002, {{'mine', 'SHORT', 1}})"), "");
    EXPECT_TRUE(templates.defined(20002));
}

// Message templates may take ids of the nested range, before or after the
// records do: a record never takes a template's id (nor the one being
// defined), so each packs with its own fields.
TEST_F(ProtoTemplateTest, RecordsSkipIdsMessageTemplatesHold)
{
    struct Case {
        const char* name;
        const char* definitions;  // 20001 is taken by template 500's record first
        int id;                   // the template packed
        const char* message;
        std::vector<int32_t> packed;
    } cases[] = {
        {"a template whose id is the next record id",
         "define(20002, {{'v', 'INT', 1}, {'r', {{'w', 'INT', 1}}, 1}})",
         20002,
         "{v = 7, r = {w = 9}}",
         {7, 9}},
        {"a template defined ahead of the records",
         "define(20003, {{'a', 'INT', 1}, {'b', 'INT', 1}})"
         " define(501, {{'r', {{'w', 'INT', 1}}, 1}, {'s', {{'x', 'INT', 1}}, 1}})",
         501,
         "{r = {w = 5}, s = {x = 6}}",
         {5, 6}},
        {"... which keeps its own fields",
         "define(20003, {{'a', 'INT', 1}, {'b', 'INT', 1}})",
         20003,
         "{a = 1, b = 2}",
         {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProtoTemplateTable table(out.file());
        lua_pushlightuserdata(L, &table);
        lua_pushcclosure(
            L,
            [](lua_State* state) {
                auto* t = static_cast<ProtoTemplateTable*>(lua_touserdata(state, lua_upvalueindex(1)));
                const int id = static_cast<int>(luaL_checkinteger(state, 1));
                lua_settop(state, 2);
                t->define(id, state);
                return 0;
            },
            1);
        lua_setglobal(L, "define");
        ASSERT_EQ(run(std::string("define(500, {{'first', {{'n', 'INT', 1}}, 1}}) ") + c.definitions), "");
        ASSERT_EQ(run(std::string("m = ") + c.message), "");
        auto packet = std::make_unique<SendPacket>();
        packet->clear(1);
        lua_getglobal(L, "m");
        const int top = lua_gettop(L) - 1;
        lua_pushcfunction(L, [](lua_State* state) {
            auto* t = static_cast<ProtoTemplateTable*>(lua_touserdata(state, 1));
            auto* p = static_cast<SendPacket*>(lua_touserdata(state, 2));
            const int id = static_cast<int>(lua_tointeger(state, 3));
            lua_settop(state, 4);
            t->encode(*p, id, state);
            return 0;
        });
        lua_pushlightuserdata(L, &table);
        lua_pushlightuserdata(L, packet.get());
        lua_pushinteger(L, c.id);
        lua_pushvalue(L, top + 1);
        const int status = lua_pcall(L, 4, 0, 0);
        ASSERT_EQ(status, 0) << lua_tostring(L, -1);
        lua_settop(L, top);
        std::vector<int32_t> packed;
        for (int i = 0; i + 4 <= packet->length; i += 4)
            packed.push_back(static_cast<int32_t>(packet->payload[i] | packet->payload[i + 1] << 8 |
                                                  packet->payload[i + 2] << 16 | packet->payload[i + 3] << 24));
        EXPECT_EQ(packed, c.packed);
        EXPECT_EQ(packet->length, static_cast<int32_t>(4 * c.packed.size()));
    }
}

TEST_F(ProtoTemplateTest, ChainsWithinTheBoundAndSharedRecordsAreBuilt)
{
    // A record used by two fields is not on its own path: both get a nested
    // template of their own. A chain exactly as deep as the bound is built.
    ASSERT_EQ(run("local r = {{'v', 'INT', 1}} define(600, {{'a', r, 1}, {'b', r, 3}})"), "");
    EXPECT_TRUE(templates.defined(600));
    EXPECT_TRUE(templates.defined(ProtoTemplateTable::kFirstNestedId + 2));
    const std::string chain = "d = {{'v', 'INT', 1}} for i = 1, " +
                              std::to_string(ProtoTemplateTable::kMaxNestingDepth) +
                              " do d = {{'n' .. i, d, 1}} end define(601, d)";
    ASSERT_EQ(run(chain), "");
    EXPECT_TRUE(templates.defined(601));
    EXPECT_TRUE(templates.defined(ProtoTemplateTable::kFirstNestedId + 2 + ProtoTemplateTable::kMaxNestingDepth));
    EXPECT_EQ(out.text(), "");
    // A definition that stops at a bad type before it meets itself is built
    // up to there, as any stopped definition is.
    ASSERT_EQ(run("d = {{'v', 'INT', 1}, {'w', 'LONG', 1}} d[3] = {'self', d, 1} define(602, d)"), "");
    EXPECT_TRUE(templates.defined(602));
    EXPECT_EQ(out.text(), "is string but not int and not short and not char and not double\n");
}

TEST_F(ProtoTemplateTest, RefusalsRepeatedKeepNoMemoryAndNoTime)
{
    ASSERT_EQ(run("d = {} d[1] = {'self', d, 1}"), "");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run("for i = 1, 2000 do define(700 + i, d) end"), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(templates.defined(701));
    EXPECT_FALSE(templates.defined(ProtoTemplateTable::kFirstNestedId + 1));
    // The script's own table is all the state holds: a few kilobytes, not
    // the hundreds of megabytes of nested templates.
    EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0), 1024);
}
