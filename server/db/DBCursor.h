#pragma once

#include "server/db/DBValue.h"

#include "lua.h"

#include <cstdint>
#include <memory>

// The result of a find. It owns copies of the matched documents, so they stay
// readable whatever the database does with the originals meanwhile.
class DBCursor {
public:
    // `bytes`: what the copies hold (DBFootprint), until they are freed.
    DBCursor(DBValue::Ptr results, size_t bytes) : mResults(std::move(results)), mBytes(bytes) {}

    // Fills the table at `tableIndex` from the next result and answers true;
    // past the end frees the results and answers false. Raises the script
    // error "args #1  request a table" when there is a result to read and
    // the value there is not a table. The fill assigns string keys with
    // their metamethods, which may free this cursor or read it to its end:
    // the result being read stays alive until the fill is done, and nothing
    // of the cursor is touched after it.
    bool next(lua_State* L, int tableIndex);
    // 0 once the results were freed.
    size_t size() const { return mResults ? mResults->elements().size() : 0; }
    size_t bytes() const { return mResults ? mBytes : 0; }
    // The result at `index` (tests and tools); null past the end.
    const DBValue* at(size_t index) const { return index < size() ? &mResults->elements()[index] : nullptr; }

private:
    std::shared_ptr<const DBValue> mResults;
    size_t mBytes = 0;
    uint32_t mPosition = 0;
};
