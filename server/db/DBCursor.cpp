#include "server/db/DBCursor.h"

#include "server/db/DBLuaConvert.h"

#include "lauxlib.h"

bool DBCursor::next(lua_State* L, int tableIndex)
{
    if (!m_results || m_position >= m_results->elements.size()) {
        m_results.reset();
        return false;
    }
    if (!lua_istable(L, tableIndex))
        luaL_error(L, "args #1  request a table");
    const DBValue& result = *m_results->elements[m_position];
    lua_pushvalue(L, tableIndex);
    if (result.type == DBValue::Object)
        fillTableFromObject(L, result);
    else if (result.type == DBValue::Array)
        fillTableFromArray(L, result);
    lua_pop(L, 1);
    ++m_position;
    return true;
}
