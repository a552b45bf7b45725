/*
 * Steps through a find's results, filling the caller's Lua table from one per call. The position
 * advances before the fill, so a nested read gets the following result.
 */
#include "server/db/DBCursor.h"

#include "server/db/DBLuaConvert.h"

#include "lauxlib.h"

bool DBCursor::next(lua_State* L, int tableIndex)
{
    if (!mResults || mPosition >= mResults->elements().size()) {
        mResults.reset();
        return false;
    }
    if (!lua_istable(L, tableIndex))
        luaL_error(L, "args #1  request a table");
    const std::shared_ptr<const DBValue> results = mResults;
    const DBValue& result = results->elements()[mPosition++];
    // Puts the table on top of the stack for the fill.
    lua_pushvalue(L, tableIndex);
    if (result.type() == DBValue::Object)
        fillTableFromObject(L, result);
    else if (result.type() == DBValue::Array)
        fillTableFromArray(L, result);
    lua_pop(L, 1);
    return true;
}
