#include "server/db/DBScriptApi.h"

#include "server/core/Server.h"
#include "server/db/DBCursor.h"
#include "server/db/DBJson.h"
#include "server/db/DBLuaConvert.h"
#include "server/db/DBStore.h"

#include "lauxlib.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

// Scripts hold stores and cursors as full userdata boxes with a metatable of
// their own: a handle of the wrong kind is an argument error instead of a
// wild pointer, freeing clears the box so a second free does nothing, and a
// box the script drops frees what it still holds.

namespace {

const char* const kStoreMeta = "QXDBStore";
const char* const kCursorMeta = "QXDBCursor";
// The state's store boxes, as weak keys: what the save signal folds.
const char* const kStoreBoxes = "QXDBStoreBoxes";

struct StoreBox {
    DBStore* store;
};

// What the state's cursors hold in copies, which the collector does not
// see: a cursor's box is a few bytes, its copies may be megabytes, and a
// script that drops cursors unread (the top ten of a ranking, the first page
// of a mailbox) would otherwise keep every copy until a collection its own
// small heap never asks for. Kept in a userdata of the state, so it lives
// as long as the last cursor box (the state's close runs every finalizer
// before it frees anything).
struct CursorLedger {
    size_t held = 0;
    size_t bound = kDBMaxCursorBytes;
};

struct CursorBox {
    DBCursor* cursor;
    CursorLedger* ledger;
    // What the ledger holds for this box.
    size_t counted;
};

const char* const kCursorLedger = "QXDBCursorLedger";

CursorLedger* ledgerOf(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kCursorLedger);
    auto* ledger = static_cast<CursorLedger*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return ledger;
}

// Brings the ledger to what the box's cursor holds now (a cursor read past
// its end has freed its copies; one freed holds none).
void settle(CursorBox* box)
{
    const size_t now = box->cursor ? box->cursor->bytes() : 0;
    if (box->ledger)
        box->ledger->held = box->ledger->held - std::min(box->ledger->held, box->counted) + now;
    box->counted = now;
}

void freeCursorOf(CursorBox* box)
{
    delete box->cursor;
    box->cursor = nullptr;
    settle(box);
}

// Engine exceptions must not cross into Lua unconverted (the C++ build of
// Lua would take them for its own errors).
//
// Each call counts as the server moving on: a stop waits for a save that
// keeps writing, however long it takes.
template <int (*F)(lua_State*)>
int guarded(lua_State* L)
{
    Server::noteProgress(L);
    std::string message;
    try {
        return F(L);
    } catch (const std::bad_alloc&) {
        message = "not enough memory";
    } catch (const std::exception& e) {
        message = e.what();
    }
    return luaL_error(L, "%s", message.c_str());
}

// Null box when the first argument is not a userdata (the function then
// returns nothing); an argument error when it is another kind of userdata.
StoreBox* storeArg(lua_State* L)
{
    if (!lua_isuserdata(L, 1))
        return nullptr;
    return static_cast<StoreBox*>(luaL_checkudata(L, 1, kStoreMeta));
}

CursorBox* cursorArg(lua_State* L)
{
    if (!lua_isuserdata(L, 1))
        return nullptr;
    return static_cast<CursorBox*>(luaL_checkudata(L, 1, kCursorMeta));
}

std::string stringArg(lua_State* L, int index)
{
    size_t len = 0;
    const char* s = luaL_checklstring(L, index, &len);
    return std::string(s, len);
}

// A document, query or field list: a table or JSON text.
DBValue::Ptr documentArg(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TSTRING) {
        size_t len = 0;
        const char* s = lua_tolstring(L, index, &len);
        DBJsonParseResult parsed = parseJsonDocument(std::string_view(s, len));
        if (!parsed.document)
            luaL_error(L, "bad JSON text in argument #%d: %s", index, parsed.error.c_str());
        return std::move(parsed.document);
    }
    auto doc = DBValue::makeObject();
    if (!luaTableToDocument(L, index, *doc))
        luaL_argerror(L, index, "table or JSON text expected");
    return doc;
}

bool present(lua_State* L, int index)
{
    return lua_gettop(L) >= index && !lua_isnil(L, index);
}

bool flagArg(lua_State* L, int index)
{
    return luaL_checkinteger(L, index) != 0;
}

int storeGc(lua_State* L)
{
    auto* box = static_cast<StoreBox*>(lua_touserdata(L, 1));
    delete box->store;
    box->store = nullptr;
    return 0;
}

int cursorGc(lua_State* L)
{
    freeCursorOf(static_cast<CursorBox*>(lua_touserdata(L, 1)));
    return 0;
}

int createDB(lua_State* L)
{
    auto* box = static_cast<StoreBox*>(lua_newuserdata(L, sizeof(StoreBox)));
    box->store = nullptr;
    luaL_getmetatable(L, kStoreMeta);
    lua_setmetatable(L, -2);
    box->store = new DBStore();
    lua_getfield(L, LUA_REGISTRYINDEX, kStoreBoxes);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, -2);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    return 1;
}

int destroyDB(lua_State* L)
{
    StoreBox* box = storeArg(L);
    if (!box)
        return 0;
    delete box->store;
    box->store = nullptr;
    return 0;
}

int connectDB(lua_State* L)
{
    StoreBox* box = storeArg(L);
    if (!box)
        return 0;
    luaL_checkstring(L, 2);
    const std::string name = stringArg(L, 3);
    luaL_checkstring(L, 4);
    luaL_checkstring(L, 5);
    if (DBStore::isTemporaryName(name))
        return luaL_error(L, "database name \"%s\" is refused: \"%s.db\" is the temporary file of database \"%s\"",
                          name.c_str(), name.c_str(), name.substr(0, name.size() - 2).c_str());
    bool connected = box->store && box->store->connect(name);
    if (!connected && box->store && box->store->refusedAsBusy()) {
        // A handle the script dropped without _DestroyDB still holds the
        // database until it is collected (a hot update that connects anew,
        // say): collect once and try again. A handle still in use keeps it.
        lua_gc(L, LUA_GCCOLLECT, 0);
        connected = box->store->connect(name);
    }
    lua_pushboolean(L, connected);
    return 1;
}

int insertDB(lua_State* L)
{
    StoreBox* box = storeArg(L);
    if (!box)
        return 0;
    const std::string collection = stringArg(L, 2);
    DBValue::Ptr doc = documentArg(L, 3);
    lua_pushboolean(L, box->store && box->store->insert(collection, std::move(doc)));
    return 1;
}

int deleteDB(lua_State* L)
{
    StoreBox* box = storeArg(L);
    if (!box)
        return 0;
    const std::string collection = stringArg(L, 2);
    DBValue::Ptr query = documentArg(L, 3);
    const bool justOne = present(L, 4) && flagArg(L, 4);
    lua_pushboolean(L, box->store && box->store->remove(collection, *query, justOne));
    return 1;
}

int findDB(lua_State* L)
{
    StoreBox* box = storeArg(L);
    if (!box)
        return 0;
    const std::string collection = stringArg(L, 2);
    DBValue::Ptr query = documentArg(L, 3);
    DBValue::Ptr fields;
    if (present(L, 4)) {
        fields = documentArg(L, 4);
        // Paging arguments of an older interface: checked, without effect.
        if (present(L, 5)) {
            luaL_checkinteger(L, 5);
            if (present(L, 6)) {
                luaL_checkinteger(L, 6);
                if (present(L, 7)) {
                    luaL_checkstring(L, 7);
                    if (present(L, 8))
                        luaL_checkinteger(L, 8);
                }
            }
        }
    }
    if (!box->store) {
        lua_pushnil(L);
        return 1;
    }
    CursorLedger* ledger = ledgerOf(L);
    size_t refused = 0;
    auto room = [ledger] { return ledger->bound - std::min(ledger->bound, ledger->held); };
    std::unique_ptr<DBCursor> cursor = box->store->find(collection, *query, fields.get(), room(), &refused);
    if (!cursor && refused > 0) {
        // Cursors the script dropped hold their copies until collected.
        lua_gc(L, LUA_GCCOLLECT, 0);
        cursor = box->store->find(collection, *query, fields.get(), room(), &refused);
        if (!cursor && refused > 0) {
            char message[256];
            std::snprintf(message, sizeof message,
                          "_FindDB: the cursor would hold %zu bytes of copies, and the open cursors hold %zu of at "
                          "most %zu: free cursors with _FreeCursor or find fewer documents",
                          refused, ledger->held, ledger->bound);
            return luaL_error(L, "%s", message);
        }
    }
    if (!cursor) {
        lua_pushnil(L);
        return 1;
    }
    auto* cbox = static_cast<CursorBox*>(lua_newuserdata(L, sizeof(CursorBox)));
    cbox->cursor = nullptr;
    cbox->ledger = ledger;
    cbox->counted = 0;
    luaL_getmetatable(L, kCursorMeta);
    lua_setmetatable(L, -2);
    const size_t bytes = cursor->bytes();
    cbox->cursor = cursor.release();
    settle(cbox);
    // The collector paces itself by what it sees: the copies count as if
    // the script had made them, so the cursors it drops go about as fast
    // as new ones come (the new one, on the stack, stays).
    lua_gc(L, LUA_GCSTEP, static_cast<int>(std::min<size_t>(bytes >> 10, INT_MAX - 1)) + 1);
    return 1;
}

int updateDB(lua_State* L)
{
    StoreBox* box = storeArg(L);
    if (!box)
        return 0;
    const std::string collection = stringArg(L, 2);
    DBValue::Ptr query = documentArg(L, 3);
    DBValue::Ptr doc = documentArg(L, 4);
    bool upsert = false;
    bool multi = false;
    if (present(L, 5)) {
        upsert = flagArg(L, 5);
        if (present(L, 6))
            multi = flagArg(L, 6);
    }
    lua_pushboolean(L, box->store && box->store->update(collection, *query, std::move(doc), upsert, multi));
    return 1;
}

int countDB(lua_State* L)
{
    StoreBox* box = storeArg(L);
    if (!box)
        return 0;
    const std::string collection = stringArg(L, 2);
    // The query does not narrow the count, so it is only checked for its type.
    const int queryType = lua_type(L, 3);
    if (queryType != LUA_TTABLE && queryType != LUA_TSTRING)
        luaL_argerror(L, 3, "table or JSON text expected");
    lua_pushnumber(L, box->store ? box->store->count(collection) : 0);
    return 1;
}

int ensureIndexDB(lua_State* L)
{
    if (!storeArg(L))
        return 0;
    lua_pushboolean(L, 1);
    return 1;
}

int dropIndexDB(lua_State* L)
{
    storeArg(L);
    return 0;
}

int freeCursor(lua_State* L)
{
    CursorBox* box = cursorArg(L);
    if (!box)
        return 0;
    freeCursorOf(box);
    return 0;
}

int nextCursor(lua_State* L)
{
    CursorBox* box = cursorArg(L);
    if (!box)
        return 0;
    if (!box->cursor) {
        lua_pushboolean(L, 0);
        return 1;
    }
    // The fill may run metamethods that free this cursor or read it to its
    // end: the box says what it holds afterwards.
    const bool read = box->cursor->next(L, 2);
    settle(box);
    lua_pushboolean(L, read);
    return 1;
}

int countCursor(lua_State* L)
{
    CursorBox* box = cursorArg(L);
    if (!box)
        return 0;
    lua_pushnumber(L, box->cursor ? static_cast<lua_Number>(box->cursor->size()) : 0);
    return 1;
}

void registerDatabaseFunctions(lua_State* L)
{
    lua_register(L, "_CreateDB", guarded<createDB>);
    lua_register(L, "_DestroyDB", guarded<destroyDB>);
    lua_register(L, "_ConnectDB", guarded<connectDB>);
    lua_register(L, "_InsertDB", guarded<insertDB>);
    lua_register(L, "_DeleteDB", guarded<deleteDB>);
    lua_register(L, "_FindDB", guarded<findDB>);
    lua_register(L, "_UpdateDB", guarded<updateDB>);
    lua_register(L, "_CountDB", guarded<countDB>);
    lua_register(L, "_EnsureIndexDB", guarded<ensureIndexDB>);
    lua_register(L, "_DropIndexDB", guarded<dropIndexDB>);
}

void registerCursorFunctions(lua_State* L)
{
    lua_register(L, "_FreeCursor", guarded<freeCursor>);
    lua_register(L, "_NextCursor", guarded<nextCursor>);
    lua_register(L, "_CountCursor", guarded<countCursor>);
}

void registerMetatable(lua_State* L, const char* name, lua_CFunction gc)
{
    luaL_newmetatable(L, name);
    lua_pushcfunction(L, gc);
    lua_setfield(L, -2, "__gc");
    // Scripts cannot reach into or replace the box's metatable.
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);
}

}  // namespace

void registerDBScriptApi(lua_State* L)
{
    registerMetatable(L, kStoreMeta, storeGc);
    registerMetatable(L, kCursorMeta, cursorGc);
    new (lua_newuserdata(L, sizeof(CursorLedger))) CursorLedger();
    lua_setfield(L, LUA_REGISTRYINDEX, kCursorLedger);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, kStoreBoxes);
    registerDatabaseFunctions(L);
    registerCursorFunctions(L);
}

DBStore* dbStoreAt(lua_State* L, int index)
{
    auto* box = static_cast<StoreBox*>(lua_touserdata(L, index));
    if (!box || !lua_getmetatable(L, index))
        return nullptr;
    luaL_getmetatable(L, kStoreMeta);
    const bool isStore = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return isStore ? box->store : nullptr;
}

void foldDBStores(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kStoreBoxes);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        lua_pop(L, 1);
        auto* box = static_cast<StoreBox*>(lua_touserdata(L, -1));
        if (box && box->store && box->store->isConnected())
            box->store->requestFold();
    }
    lua_pop(L, 1);
}

size_t dbCursorBytes(lua_State* L)
{
    const CursorLedger* ledger = ledgerOf(L);
    return ledger ? ledger->held : 0;
}

void setDBCursorBound(lua_State* L, size_t bytes)
{
    if (CursorLedger* ledger = ledgerOf(L))
        ledger->bound = bytes;
}
