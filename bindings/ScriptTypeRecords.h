#pragma once

#include "core/QXObject.h"

struct lua_State;

// A class's type record as scripts see it: `sType` of every class with a
// record, and the result of `getType`. Records are what the engine tells
// classes apart by (isTypeAs, the class a value is handed over as, counted
// allocation), so no script may rewrite one.
class ScriptTypeRecords {
public:
    // `Class.sType = value`. Kept when it changes nothing (the class's own
    // record, or one equal to it); any other record would give the class
    // another class's identity or ancestry, and is refused with a script
    // error. A live count is the record's own and is never copied.
    static void assign(lua_State* L, QXObject::Type* record, const QXObject::Type* value);
    // Whether a value pushed as type lives apart from whatever answered it:
    // a type record (a static) or an engine object the asset queue shares
    // out. Such a value is never a reference into the object that answered
    // it, so it does not read as deleted when that object goes.
    static bool outlivesEveryHolder(const char* type);
};
