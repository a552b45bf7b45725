// The script file loader: store versus disk, pack mode, require's search,
// first-line skipping and refusal of precompiled chunks from packs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <lua.hpp>

#include "core/LuaScriptLoader.h"
#include "core/NativePath.h"
#include "core/ScriptStore.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"
#include "win32/Io.h"

namespace {

// Every test starts with an emptied store, pack mode off, the platform's path converter installed
// and a fresh Lua state. The store, the flag and the converter are shared by the whole process, so
// TearDown resets them as well, and no test depends on which one ran before it.
class ScriptLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScriptStore::instance().clear();
        ScriptStore::scriptsFromMemory = false;
        NativePath::install(&Win32Shim_NativePath);
        L = luaL_newstate();
        luaL_openlibs(L);
        // Comes after luaL_openlibs, which registers the stock loadfile, dofile and require and
        // would put them back over the loader's own.
        LuaScriptLoader::install(L);
    }
    void TearDown() override
    {
        lua_close(L);
        ScriptStore::instance().clear();
        ScriptStore::scriptsFromMemory = false;
        NativePath::install(nullptr);
    }

    std::string writeFile(const std::string& name, const std::string& text)
    {
        // The member hides the free function of the same name, so the call below needs its leading
        // ::, or the helper would call itself without end.
        const std::string path = dir.file(name);
        ::writeFile(path, text);
        return path;
    }
    void store(const std::string& path, const std::string& text)
    {
        // The length goes along with the pointer, so text holding zero bytes, such as a dumped
        // chunk, arrives whole.
        ScriptStore::instance().put(path, text.data(), static_cast<int>(text.size()));
    }
    // Runs a chunk of Lua and returns its single string result (or the error).
    std::string run(const std::string& code)
    {
        // A chunk that fails to compile is never called. Either failure leaves one message on the
        // stack, and a successful call leaves exactly one value, since further results are dropped
        // and a missing one becomes nil.
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            std::string err = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "ERR:" + err;
        }
        // luaL_checkstring takes strings and numbers. A boolean or table would raise an error
        // outside any protected call, so chunks with such results wrap them in tostring.
        std::string out = lua_isnil(L, -1) ? "nil" : luaL_checkstring(L, -1);
        lua_pop(L, 1);
        return out;
    }

    TempFolder dir;
    lua_State* L = nullptr;
};

TEST(ScriptStoreTest, NormalisesPaths)
{
    // A plain TEST gets no fixture, so it installs the converter itself and takes it away at the
    // end.
    NativePath::install(&Win32Shim_NativePath);
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"./a/b.lua", "/a/b.lua"},
        {"a/b.lua", "/a/b.lua"},
        {"/a/b.lua", "/a/b.lua"},
        {"scripts\\main.lua", "/scripts/main.lua"},
        {".\\x.lua", "/x.lua"},
        {"a", "a"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptStore::normalisePath(c.in), c.out) << c.in;
    NativePath::install(nullptr);
}

// With the platform's converter (the default code page), a back slash that
// ends a double-byte character is part of the name, in the store's keys as on
// the disk; every other one is a separator.
TEST_F(ScriptLoaderTest, BackSlashEndingADoubleByteCharacterStaysInTheName)
{
    // The second byte has the code of a back slash. In the first case below the one after
    // "scripts" becomes a slash, while the one following 0x81 stays. The third case puts two such
    // characters in a row, so the scan has to step over whole characters.
    const std::string c = "\x81\x5C";
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"scripts\\" + c + ".lua", "/scripts/" + c + ".lua"},
        {c + "\\b.lua", "/" + c + "/b.lua"},
        {".\\" + c + c + ".lua", "/" + c + c + ".lua"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ScriptStore::normalisePath(k.in), k.out) << k.in;

    store("/scripts/" + c + ".lua", "return 'stored'");
    // Long brackets: in a quoted Lua string the 0x5C would start an escape.
    EXPECT_EQ(run("return dofile([[scripts\\" + c + ".lua]])"), "stored");
    const std::string disk = writeFile(c + "disk.lua", "return 'disk'");
    EXPECT_EQ(run("return dofile([[" + disk + "]])"), "disk");
    // One path with both kinds: the back slash after the folder separates, the one inside the
    // character does not.
    const std::string back = dir.path() + "\\" + c + "disk.lua";
    EXPECT_EQ(run("return dofile([[" + back + "]])"), "disk");
}

TEST_F(ScriptLoaderTest, DiskWinsOutsidePackModeStoreWinsInPackMode)
{
    // The same path exists in both places with different results, so the answer tells which copy
    // was read.
    std::string disk = writeFile("same.lua", "return 'disk'");
    store(disk, "return 'store'");
    std::string call = "return loadfile([[" + disk + "]])()";
    EXPECT_EQ(run(call), "disk");
    // The Lua state stays the same, so the flag has to be looked at on each load and not just at
    // install.
    ScriptStore::scriptsFromMemory = true;
    EXPECT_EQ(run(call), "store");
}

TEST_F(ScriptLoaderTest, StoreServesPathsMissingFromDiskAndBackslashes)
{
    store("/scripts/main.lua", "return 'from pack', ...");
    // Four back slashes in C++ are two in the Lua source and one in the path, which must still
    // reach the key "/scripts/main.lua".
    EXPECT_EQ(run("return loadfile('scripts\\\\main.lua')()"), "from pack");
    EXPECT_EQ(run("return dofile('./scripts/main.lua')"), "from pack");
}

TEST_F(ScriptLoaderTest, ChunkNameIsAtPath)
{
    store("/err.lua", "\nerror('boom')");
    EXPECT_EQ(run("local ok, e = pcall(dofile, 'err.lua') return e"), "err.lua:2: boom");
}

TEST_F(ScriptLoaderTest, HashFirstLineIsBlankedSoLineNumbersStay)
{
    store("/hash.lua", "#!/usr/bin/lua\nlocal x = 1\nerror('line three')");
    EXPECT_EQ(run("local ok, e = pcall(dofile, 'hash.lua') return e"), "hash.lua:3: line three");
    std::string disk = writeFile("hash_disk.lua", "#comment\nerror('two')");
    // Long chunk names are shortened by the interpreter; the tail is what counts.
    std::string r = run("local ok, e = pcall(dofile, [[" + disk + "]]) return e");
    const std::string tail = "hash_disk.lua:2: two";
    // Without this check a shorter message would make the subtraction below wrap around and substr
    // throw.
    ASSERT_GE(r.size(), tail.size());
    EXPECT_EQ(r.substr(r.size() - tail.size()), tail);
}

TEST_F(ScriptLoaderTest, MissingScriptReportsCannotOpen)
{
    std::string r = run("local f, e = loadfile('no/such.lua') return tostring(f) .. '|' .. e");
    // rfind from position 0 matches only at the start, so whatever follows the path in the message
    // is left open.
    EXPECT_EQ(r.rfind("nil|cannot open no/such.lua", 0), 0u) << r;
    // With no file name the loader does not raise: pcall reports success, and the failure comes
    // back as nil plus a message.
    EXPECT_EQ(run("local ok, e = pcall(loadfile) return tostring(ok)"), "true");
    EXPECT_EQ(run("local f, e = loadfile() return e"), "cannot read stdin: Bad file descriptor");
}

TEST_F(ScriptLoaderTest, RequireFindsStoreEntryThroughTemplate)
{
    ScriptStore::scriptsFromMemory = true;
    store("/game/ui/main.lua", "return { name = 'ui' }");
    // The dots become slashes and the name fills the question mark, giving ./game/ui/main.lua,
    // which normalises to the stored key.
    EXPECT_EQ(run("package.path = './?.lua' return require('game.ui.main').name"), "ui");
}

TEST_F(ScriptLoaderTest, RequireListsEveryCandidateItTried)
{
    std::string r =
        run("package.path = './?.lua;./lib/?.lua' "
            "local ok, e = pcall(require, 'nope.mod') return e");
    // Candidates are listed as the template spells them, with the leading dot, not in normalised
    // form.
    EXPECT_NE(r.find("\n\tno file './nope/mod.lua'"), std::string::npos) << r;
    EXPECT_NE(r.find("\n\tno file './lib/nope/mod.lua'"), std::string::npos) << r;
}

TEST_F(ScriptLoaderTest, RequireReportsSyntaxErrorsOfTheFoundFile)
{
    store("/bad.lua", "return +");
    std::string r = run("package.path = './?.lua' local ok, e = pcall(require, 'bad') return e");
    EXPECT_EQ(r.rfind("error loading module 'bad' from file './bad.lua':", 0), 0u) << r;
}

TEST_F(ScriptLoaderTest, PackagePathMustBeAString)
{
    std::string r = run("package.path = nil local ok, e = pcall(require, 'x') return e");
    EXPECT_NE(r.find("'package.path' must be a string"), std::string::npos) << r;
}

TEST_F(ScriptLoaderTest, PrecompiledChunksLoadFromDiskButNotFromPacks)
{
    // The compiled function stays on the stack, uncalled, for lua_dump, which does not remove it;
    // hence the pop afterwards.
    ASSERT_EQ(luaL_loadstring(L, "return 40 + 2"), 0);
    std::string bytes;
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t n, void* ud) {
            // The writer may be called many times, each with a piece of the chunk, so it appends;
            // returning 0 lets the dump go on.
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
            return 0;
        },
        &bytes);
    lua_pop(L, 1);
    std::string disk = writeFile("compiled.luac", bytes);
    EXPECT_EQ(run("return tostring(dofile([[" + disk + "]]))"), "42");

    // The same bytes that just ran from disk, so only their source can explain the refusal.
    store("/compiled.luac", bytes);
    ScriptStore::scriptsFromMemory = true;
    std::string r = run("local f, e = loadfile('compiled.luac') return tostring(f) .. '|' .. e");
    EXPECT_EQ(r, "nil|cannot load compiled.luac: precompiled chunks are refused from packs");
}

TEST_F(ScriptLoaderTest, EmptyAndExactBlockSizedScriptsLoad)
{
    store("/empty.lua", "");
    EXPECT_EQ(run("return tostring(loadfile('empty.lua') ~= nil)"), "true");
    // The opening is 8 characters, the x's 502 and the closing quote 1, which makes 511; the
    // resize adds one blank to reach 512. The string returned is therefore 502 long.
    std::string big = "return '" + std::string(512 - 10, 'x') + "'";
    big.resize(512, ' ');
    store("/block.lua", big);
    EXPECT_EQ(run("return tostring(#dofile('block.lua'))"), "502");
}

}  // namespace
