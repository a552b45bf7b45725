/*
 * Loads Lua scripts through ScriptSource in place of the interpreter's own file reading. loadFile
 * does the central work: it opens the source, looks at the first character, then lets lua_load
 * pull blocks through scriptChunkReader. The loadfile, dofile and require functions are thin
 * wrappers around it, with findScriptFile turning a module name into a path for require. install
 * puts the wrappers into a state. A failed load leaves one message on the Lua stack, above what
 * the caller had there.
 */
#include "core/LuaScriptLoader.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "core/ScriptCallGuard.h"
#include "core/ScriptSource.h"

namespace LuaScriptLoader {
namespace {

// Lives on loadFile's C stack for one lua_load call. The buffer is kept here and not in the reader
// because lua_load still uses a returned block until it asks for the next.
struct ChunkReaderState {
    bool extraLine = false;
    ScriptSource* source = nullptr;
    char buffer[ScriptSource::kBlockSize];
};

const char* scriptChunkReader(lua_State*, void* data, std::size_t* size)
{
    auto* state = static_cast<ChunkReaderState*>(data);
    if (state->extraLine) {
        state->extraLine = false;
        *size = 1;
        return "\n";
    }
    if (!state->source || state->source->atEnd())
        return nullptr;
    int n = state->source->read(state->buffer);
    // Null tells lua_load that the chunk has ended. A failed read ends it the same way, so
    // loadFile asks hasError afterwards.
    if (n <= 0)
        return nullptr;
    *size = static_cast<std::size_t>(n);
    return state->buffer;
}

int fileError(lua_State* L, const char* what, int nameIndex)
{
    // Taken before the Lua calls below, which could change errno.
    const char* reason = std::strerror(errno);
    // The + 1 skips the '@' or '=' mark in front of the name.
    const char* name = lua_tostring(L, nameIndex) + 1;
    lua_pushfstring(L, "cannot %s %s: %s", what, name, reason);
    // Removed only after the message is built, because name points into this string.
    lua_remove(L, nameIndex);
    return LUA_ERRFILE;
}

int luaLoadfile(lua_State* L)
{
    const char* path = luaL_optstring(L, 1, nullptr);
    if (loadFile(L, path) == 0)
        return 1;
    // Failure is returned and not raised: nil goes below the message, so the script receives nil,
    // message.
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int luaDofile(lua_State* L)
{
    const char* path = luaL_optstring(L, 1, nullptr);
    int top = lua_gettop(L);
    if (loadFile(L, path) != 0)
        lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    // The call consumed the chunk, so whatever lies above the old top is the script's results.
    return lua_gettop(L) - top;
}

// require's searcher for Lua files; upvalue 1 is the package table.
int luaFileSearcher(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const char* path = findScriptFile(L, name, "path");
    // The text of the paths tried is on top; require adds it to its own error message.
    if (!path)
        return 1;
    if (loadFile(L, path) != 0) {
        luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1), path, lua_tostring(L, -1));
    }
    return 1;
}

}  // namespace

int loadFile(lua_State* L, const char* path)
{
    // The chunk name will sit at this index. Each return below takes it out again, so the caller
    // finds just the chunk or the message.
    int nameIndex = lua_gettop(L) + 1;
    if (!path) {
        lua_pushliteral(L, "=stdin");
        errno = EBADF;
        return fileError(L, "read", nameIndex);
    }
    lua_pushfstring(L, "@%s", path);
    ChunkReaderState state;
    state.source = ScriptSource::open(path);
    if (!state.source)
        return fileError(L, "open", nameIndex);

    int c = state.source->getc();
    if (c == '#') {
        // A first line such as "#!/usr/bin/lua" is skipped; the reader hands
        // back an empty line in its place so line numbers stay right.
        state.extraLine = true;
        while ((c = state.source->getc()) != -1 && c != '\n') {
        }
        // c must become the first character after the skipped line, since it is tested for the
        // signature and put back below.
        if (c == '\n')
            c = state.source->getc();
    }
    if (c == LUA_SIGNATURE[0]) {
        if (!state.source->isFile()) {
            // Precompiled chunks are not verified by the interpreter, so bytes
            // that arrived in a pack are only ever loaded as source text.
            delete state.source;
            lua_pushfstring(L, "cannot load %s: precompiled chunks are refused from packs",
                            lua_tostring(L, nameIndex) + 1);
            lua_remove(L, nameIndex);
            return LUA_ERRFILE;
        }
        if (!state.source->reopenBinary(path)) {
            delete state.source;
            return fileError(L, "reopen", nameIndex);
        }
        // The reopened file is read from its start again, so this passes over a leading '#' line
        // up to the signature.
        while ((c = state.source->getc()) != -1 && c != LUA_SIGNATURE[0]) {
        }
        // The signature has to be the first byte lua_load sees, so no newline may go ahead of it.
        state.extraLine = false;
    }
    state.source->ungetc(c);
    int status = lua_load(L, scriptChunkReader, &state, lua_tostring(L, -1));
    // Asked before the source is deleted. A read error outranks status, since lua_load may have
    // accepted a chunk that was cut short.
    bool readError = state.source->hasError();
    delete state.source;
    if (readError) {
        // Drops lua_load's result and leaves the name on top for fileError.
        lua_settop(L, nameIndex);
        return fileError(L, "read", nameIndex);
    }
    lua_remove(L, nameIndex);
    return status;
}

const char* findScriptFile(lua_State* L, const char* name, const char* field)
{
    // For example, name "a.b" becomes "a/b", and the template "?.lua" then gives "a/b.lua".
    name = luaL_gsub(L, name, ".", "/");
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, field);
        lua_remove(L, -2);
    }
    const char* path = lua_tostring(L, -1);
    if (!path)
        luaL_error(L, "'package.%s' must be a string", field);
    lua_pushliteral(L, "");
    while (*path) {
        while (*path == ';')
            ++path;
        if (!*path)
            break;
        const char* end = std::strchr(path, ';');
        if (!end)
            end = path + std::strlen(path);
        lua_pushlstring(L, path, static_cast<std::size_t>(end - path));
        path = end;
        const char* candidate = luaL_gsub(L, lua_tostring(L, -1), "?", name);
        lua_remove(L, -2);
        // Opened only to learn whether the script exists; the caller loads it by path.
        if (ScriptSource* source = ScriptSource::open(candidate)) {
            delete source;
            // Leave only the candidate above what we found the stack holding.
            lua_replace(L, -4);
            lua_pop(L, 2);
            return lua_tostring(L, -1);
        }
        lua_pushfstring(L, "\n\tno file '%s'", candidate);
        lua_remove(L, -2);
        lua_concat(L, 2);
    }
    // Stack: converted name, path string, error text. Keep the error text.
    lua_replace(L, -3);
    lua_pop(L, 1);
    return nullptr;
}

void install(lua_State* L)
{
    ScriptCallGuard::push<&luaLoadfile>(L, "loadfile");
    lua_setglobal(L, "loadfile");
    ScriptCallGuard::push<&luaDofile>(L, "dofile");
    lua_setglobal(L, "dofile");
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "loaders");
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, -2);
            ScriptCallGuard::push<&luaFileSearcher>(L, "require", 1);
            // Slot 2 of package.loaders is Lua 5.1's searcher for Lua files; slot 1, the preload
            // searcher, keeps its precedence.
            lua_rawseti(L, -2, 2);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

}  // namespace LuaScriptLoader
