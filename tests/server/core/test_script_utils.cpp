#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "server/core/ConsoleCodePage.h"
#include "server/core/Server.h"
#include "server/core/ServerScriptUtils.h"
#include "server/core/ValueFormatter.h"

namespace {

// Runs a chunk that returns the values to format and formats them.
struct Formatted {
    int result;
    std::string text;
};

Formatted formatChunk(const char* chunk, bool logMode, int capacity = 256)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    EXPECT_EQ(luaL_dostring(L, chunk), 0) << chunk;
    std::vector<char> buffer(static_cast<size_t>(capacity) + 1, '#');
    int written = 0;
    const int result = ValueFormatter::format(buffer.data(), capacity, logMode, 1, L, &written);
    lua_close(L);
    return {result, std::string(buffer.data(), static_cast<size_t>(result < 0 ? written : result))};
}

}  // namespace

TEST(ValueFormatter, TextFormsOfEveryType)
{
    struct Case {
        const char* chunk;
        bool logMode;
        const char* expected;
    } cases[] = {
        {"return nil, true, 3, 2.5, {}", false, "(type):niltrue32.500000(type):table"},
        {"return 3.009, ' ', 3.02, ' ', -2.5, ' ', -3", false, "3 3.020000 -2.500000 -3"},
        {"return 1e30", false, "1000000000000000019884624838656"},
        {"return false, print, coroutine.create(function() end), newproxy()", false,
         "false(type):function(type):thread(type):userdata"},
        {"return 1, 'a'", true, "1,\"a\"\n"},
        {"return 'x', nil, false", true, "\"x\",(type):nil,false\n"},
        {"return", false, ""},
        {"return", true, "\n"},
    };
    for (const Case& c : cases) {
        const Formatted got = formatChunk(c.chunk, c.logMode);
        EXPECT_EQ(got.text, c.expected) << c.chunk;
        EXPECT_EQ(got.result, static_cast<int>(std::string(c.expected).size())) << c.chunk;
    }
}

TEST(ValueFormatter, ValueThatDoesNotFitFailsTheWholeLine)
{
    // Quoted, "abc" takes 5 bytes: after "1," it needs capacity 7, and the
    // line feed one more.
    Formatted got = formatChunk("return 1, 'abc'", true, 6);
    EXPECT_EQ(got.result, -1);
    EXPECT_EQ(got.text, "1,");
    got = formatChunk("return 1, 'abc'", true, 7);
    EXPECT_EQ(got.result, -1);
    got = formatChunk("return 1, 'abc'", true, 8);
    EXPECT_EQ(got.result, 8);
    // A number is never cut short; it needs one byte beyond its text.
    got = formatChunk("return 2.5", false, 8);
    EXPECT_EQ(got.result, -1);
    got = formatChunk("return 2.5", false, 9);
    EXPECT_EQ(got.text, "2.500000");
}

TEST(ConsoleCodePage, ConsoleTextConvertsOnlyQuotedParts)
{
    const ConsoleCodePage cp1252("CP1252");
    // e-acute outside quotes stays UTF-8; inside single and double quotes it
    // becomes the one CP1252 byte.
    const std::string message = "caf\xC3\xA9: bad 'caf\xC3\xA9' near \"\xC3\xBC\" end";
    EXPECT_EQ(cp1252.toConsoleText(message), "caf\xC3\xA9: bad 'caf\xE9' near \"\xFC\" end");
    EXPECT_EQ(cp1252.convert("caf\xE9", false), "caf\xC3\xA9");
    EXPECT_EQ(cp1252.convert(std::string(3001, '\xE9'), false), std::string(3001, '\xE9'));
    // An unclosed quote leaves the rest as it is.
    EXPECT_EQ(cp1252.toConsoleText("x '\xC3\xA9"), "x '\xC3\xA9");

    const ConsoleCodePage utf8("UTF-8");
    EXPECT_TRUE(utf8.isIdentity());
    EXPECT_EQ(utf8.toConsoleText(message), message);
}

TEST(ConsoleCodePage, OnlyWhatCannotBeConvertedIsReplaced)
{
    const ConsoleCodePage gbk("GBK");
    // 中 and 文 in UTF-8 and in the code page.
    const std::string zhongUtf8 = "\xE4\xB8\xAD";
    const std::string wenUtf8 = "\xE6\x96\x87";
    const std::string zhongGbk = "\xD6\xD0";
    const std::string wenGbk = "\xCE\xC4";
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string text;
        bool toAnsi;
        std::string expected;
    } cases[] = {
        // A byte that is no UTF-8 after a whole character.
        {zhongUtf8 + "\xFF", true, zhongGbk + "?"},
        // A lone lead byte cutting the text short.
        {zhongGbk + wenGbk + "\xD6", false, zhongUtf8 + wenUtf8 + replacement},
        // A bad byte in the middle: both sides of it are converted.
        {zhongUtf8 + "\x80" + wenUtf8, true, zhongGbk + "?" + wenGbk},
        {zhongGbk + "\xFF" + wenGbk, false, zhongUtf8 + replacement + wenUtf8},
        // A character the code page lacks becomes '?', the rest stays.
        {"a\xE2\x98\x83" + wenUtf8, true, "a?" + wenGbk},
        // Whole texts round trip.
        {zhongUtf8 + wenUtf8, true, zhongGbk + wenGbk},
        {zhongGbk + wenGbk, false, zhongUtf8 + wenUtf8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gbk.convert(c.text, c.toAnsi), c.expected) << (c.toAnsi ? "to code page " : "to UTF-8 ") << c.text;
    // An error line for the console converts its quoted name whatever
    // follows it.
    EXPECT_EQ(gbk.toConsoleText("bad '" + zhongUtf8 + "\xC3'"), "bad '" + zhongGbk + "?'");
}

TEST(ServerScriptUtils, TracebackHandlerAddsTracebackOnlyWhenDebugHasOne)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, ServerScriptUtils::luaTracebackHandler);
    ASSERT_EQ(luaL_loadstring(L, "error('boom')"), 0);
    ASSERT_NE(lua_pcall(L, 0, 0, 1), 0);
    const std::string withTrace = ServerScriptUtils::errorText(L, -1);
    lua_pop(L, 1);
    EXPECT_NE(withTrace.find("boom"), std::string::npos);
    EXPECT_NE(withTrace.find("stack traceback"), std::string::npos);

    ASSERT_EQ(luaL_dostring(L, "debug = nil"), 0);
    ASSERT_EQ(luaL_loadstring(L, "error('plain', 0)"), 0);
    ASSERT_NE(lua_pcall(L, 0, 0, 1), 0);
    EXPECT_EQ(ServerScriptUtils::errorText(L, -1), "plain");
    lua_close(L);
}

TEST(Server, ScriptFolderTextKeepsTheTwoFoldersAboveTheScript)
{
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/game/scripts/server/Server.lua", "scripts/server"},
        {"scripts/server/Server.lua", "scripts/server"},
        {"server/Server.lua", "server"},
        {"Server.lua", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Server::scriptFolderText(c.path), c.folder) << c.path;
}
