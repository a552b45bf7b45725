#pragma once

#include <memory>
#include <string>

#include "app/StartPath.h"
#include "app/StartupConfig.h"

class QXAssets;
class QXByteArray;
class QXPackFile;
struct lua_State;

// The script half of start-up after the client state exists: the start-up
// globals, the banner, and running the main script.
class ScriptStartup {
public:
    static constexpr const char* kVersion = "1.0.4";

    // Sets __LUA_STARTUP_FILE__, __LUA_PATH__, __PLATFORM__ and __ARGS__.
    // Every value is pushed as data: nothing from the command line or the
    // configuration is ever compiled as Lua source.
    static void defineGlobals(lua_State* L, const StartPath& start, const StartupConfig& config);

    // Builds __ARGS__ on the stack: the extra query parts ("key=value" sets a
    // field, a part without "=" appends an element), then the configuration
    // keys, then version. Returns false, pushing nothing, when a part is not
    // a field or element a table constructor would accept (an empty part, a
    // key that is not a name, nothing after "="); __ARGS__ then stays
    // undefined.
    static bool pushArgs(lua_State* L, const StartPath& start, const StartupConfig& config);

    // A query or configuration value as the script sees it: numbers, true,
    // false and nil as themselves, a quoted text without its quotes, any other
    // text as the text itself.
    static void pushValue(lua_State* L, const std::string& text);

    // "LOAD LUA FILE: <file>" between two dashed lines.
    static void printBanner(const std::string& startFile);

    // Runs a start file delivered as plain text (chunk "line"), or, in pack
    // mode, the main script by path through the script store. A failure prints
    // "[LUA ERROR] <message>" with the traceback and returns false.
    static bool runPlainScript(lua_State* L, const char* bytes, int length);
    static bool runMainScript(lua_State* L, const std::string& mainScript);

    // Enters every script the start pack delivered into the script store,
    // under its percent-decoded name. Returns how many were entered.
    static int enterPackScripts(const QXAssets& assets, const QXPackFile& pack);

    // What happens when the start file arrives (bytes null: it failed, and
    // nothing runs). Pack mode reads the pack through the asset queue, enters
    // its scripts and runs the main script by path; otherwise the bytes run
    // as the main chunk. The local cache is switched back on in both modes.
    // Returns whether the main script ran without error.
    static bool runStartFile(lua_State* L, const StartPath& start, const std::shared_ptr<QXByteArray>& bytes,
                             QXAssets* assets);
};
