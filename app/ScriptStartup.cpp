/*
 * Hands the start path and the configuration to Lua as globals, then runs the main script. Texts
 * become Lua values in pushValue, pushArgs collects them in one table, and defineGlobals stores
 * that table. defineGlobals has to run before runStartFile if the main script is to see the
 * globals. runStartFile chooses between running the delivered bytes directly and filling the
 * script store from a pack first. Both ways end in runLoaded, which prints a failure and puts the
 * Lua stack back to its earlier height.
 */
#include "app/ScriptStartup.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <lua.hpp>

#include "assets/QXAssets.h"
#include "assets/QXPackFile.h"
#include "bindings/LuaProtectedCall.h"
#include "core/LuaScriptLoader.h"
#include "core/QXByteArray.h"
#include "core/QXUtils.h"
#include "core/ScriptStore.h"

namespace {

// Accepts what Lua allows as a bare field name; keywords are refused because { end = 1 } would not
// compile either.
bool isName(const std::string& text)
{
    static const char* const kKeywords[] = {"and", "break",    "do",     "else", "elseif", "end",   "false",
                                            "for", "function", "if",     "in",   "local",  "nil",   "not",
                                            "or",  "repeat",   "return", "then", "true",   "until", "while"};
    // The cast matters: a byte above 127 may be a negative char, which isalpha must not be given.
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    for (char c : text) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    }
    for (const char* keyword : kKeywords) {
        if (text == keyword)
            return false;
    }
    return true;
}

bool isQuoted(const std::string& text)
{
    if (text.size() < 2 || (text.front() != '\'' && text.front() != '"') || text.back() != text.front())
        return false;
    // The next matching quote must be the last character, so 'a'b' is not quoted and stays plain
    // text. Backslashes get no special treatment.
    return text.find(text.front(), 1) == text.size() - 1;
}

void setString(lua_State* L, const char* name, const std::string& value)
{
    lua_pushlstring(L, value.data(), value.size());
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

void setField(lua_State* L, const char* key, const std::optional<std::string>& value, bool asText)
{
    // An absent key leaves the table alone, so a field of the same name from the query survives.
    if (!value)
        return;
    // With asText the value stays a string even when it reads as a number, true or nil.
    if (asText)
        lua_pushlstring(L, value->data(), value->size());
    else
        ScriptStartup::pushValue(L, *value);
    lua_setfield(L, -2, key);
}

// top: the stack height before the chunk was loaded; restored either way.
bool runLoaded(lua_State* L, int top, int loadStatus)
{
    // A chunk that failed to load is not called. After either failure the message is on top of the
    // stack, so it is printed before lua_settop drops it.
    if (loadStatus == 0 && luaCallWithTraceback(L, 0, LUA_MULTRET) == 0) {
        lua_settop(L, top);
        return true;
    }
    std::printf("[LUA ERROR] %s\n", luaConsoleText(lua_tostring(L, -1)).c_str());
    lua_settop(L, top);
    return false;
}

}  // namespace

void ScriptStartup::pushValue(lua_State* L, const std::string& text)
{
    if (text == "true" || text == "false") {
        lua_pushboolean(L, text == "true");
        return;
    }
    if (text == "nil") {
        lua_pushnil(L);
        return;
    }
    if (isQuoted(text)) {
        lua_pushlstring(L, text.data() + 1, text.size() - 2);
        return;
    }
    // Lua's own number syntax, so 3, 0x10 and 1e3 read as they did in source.
    lua_pushlstring(L, text.data(), text.size());
    // lua_isnumber also accepts a string that converts to a number. Text that does not convert is
    // already on the stack and stays there as the result.
    if (lua_isnumber(L, -1)) {
        const lua_Number number = lua_tonumber(L, -1);
        lua_pop(L, 1);
        lua_pushnumber(L, number);
    }
}

bool ScriptStartup::pushArgs(lua_State* L, const StartPath& start, const StartupConfig& config)
{
    lua_newtable(L);
    int position = 0;
    for (const std::string& part : start.extraArgs) {
        // Splits at the first "=", so a=b=c sets field a to the text b=c.
        const std::string::size_type equals = part.find('=');
        if (equals == std::string::npos) {
            if (part.empty()) {
                lua_pop(L, 1);
                return false;
            }
            pushValue(L, part);
            // Only parts without "=" advance the position: a&x=1&b gives a at 1 and b at 2. A nil
            // part still uses up its position and leaves a hole.
            lua_rawseti(L, -2, ++position);
            continue;
        }
        const std::string key = part.substr(0, equals);
        if (!isName(key) || equals + 1 == part.size()) {
            lua_pop(L, 1);
            return false;
        }
        pushValue(L, part.substr(equals + 1));
        lua_setfield(L, -2, key.c_str());
    }
    // These come after the query parts, so a configured key replaces a query field of the same
    // name, and version is replaced in any case.
    setField(L, "ip", config.ip, true);
    setField(L, "port", config.port, false);
    setField(L, "server", config.server, false);
    setField(L, "client", config.client, false);
    setField(L, "assets", config.assets, true);
    lua_pushstring(L, kVersion);
    lua_setfield(L, -2, "version");
    return true;
}

void ScriptStartup::defineGlobals(lua_State* L, const StartPath& start, const StartupConfig& config)
{
    setString(L, "__LUA_STARTUP_FILE__", start.startFile);
    setString(L, "__LUA_PATH__", StartPath::scriptFolder(start.mainScript));
    setString(L, "__PLATFORM__", "WIN");
    if (pushArgs(L, start, config))
        lua_setfield(L, LUA_GLOBALSINDEX, "__ARGS__");
}

void ScriptStartup::printBanner(const std::string& startFile)
{
    std::printf("------------------------------------------------\n");
    std::printf("LOAD LUA FILE: %s\n", startFile.c_str());
    std::printf("------------------------------------------------\n");
}

bool ScriptStartup::runPlainScript(lua_State* L, const char* bytes, int length)
{
    const int top = lua_gettop(L);
    return runLoaded(L, top, luaL_loadbuffer(L, bytes, static_cast<size_t>(length), "line"));
}

bool ScriptStartup::runMainScript(lua_State* L, const std::string& mainScript)
{
    const int top = lua_gettop(L);
    return runLoaded(L, top, LuaScriptLoader::loadFile(L, mainScript.c_str()));
}

int ScriptStartup::enterPackScripts(const QXAssets& assets, const QXPackFile& pack)
{
    int entered = 0;
    for (const std::string& name : pack.getFiles()) {
        const QXByteArray* bytes = assets.getByteArray(name);
        if (!bytes || !bytes->data())
            continue;
        ScriptStore::instance().put(QXUtils::decodeURI(name), reinterpret_cast<const char*>(bytes->data()),
                                    static_cast<int>(bytes->getLength()));
        ++entered;
    }
    return entered;
}

bool ScriptStartup::runStartFile(lua_State* L, const StartPath& start, const std::shared_ptr<QXByteArray>& bytes,
                                 QXAssets* assets)
{
    if (!bytes)
        return false;
    if (!start.packMode) {
        QXAssets::RES_CACHE = true;
        // Bytes without data are passed with length 0 and run as an empty chunk.
        return runPlainScript(L, reinterpret_cast<const char*>(bytes->data()),
                              bytes->data() ? static_cast<int>(bytes->getLength()) : 0);
    }
    QXPackFile* pack = assets ? assets->readStartPack(bytes, start.startFile) : nullptr;
    QXAssets::RES_CACHE = true;
    // The scripts have to be in the store before the main script is loaded by path. Without a pack
    // the main script is still tried.
    if (pack)
        enterPackScripts(*assets, *pack);
    // The result is kept rather than returned at once, because the pack still has to be released,
    // whether or not the script failed.
    const bool ran = runMainScript(L, start.mainScript);
    // What the pack delivered stays with the asset queue, and the counts it
    // took on its textures, meshes and skeletons stay with them.
    if (pack)
        pack->leaveHeldBehind();
    delete pack;
    return ran;
}
