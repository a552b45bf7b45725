#pragma once

// The checks of the generated wrappers, for the wrappers written by hand:
// the same tests in the same order (position 1, each declared argument, the
// empty position after them) and the same four error texts, so a script
// cannot tell a hand-written member from a generated one by its errors.

#include <cstdio>
#include <initializer_list>

#include <tolua++.h>

#include "bindings/BindingSupport.h"

namespace wrapperchecks {

// A declared argument, by the kind the generator tests it as. `type` names
// the class of a self, a class table or an object.
struct Arg {
    enum Kind { SELF, CLASS, OBJECT, NUMBER, TEXT, BOOLEAN };
    Kind kind;
    const char* type = nullptr;
    bool optional = false;
};

inline Arg self(const char* type)
{
    return {Arg::SELF, type, false};
}
inline Arg classTable(const char* type)
{
    return {Arg::CLASS, type, false};
}
inline Arg object(const char* type, bool optional = false)
{
    return {Arg::OBJECT, type, optional};
}
inline Arg number(bool optional = false)
{
    return {Arg::NUMBER, nullptr, optional};
}
inline Arg text(bool optional = false)
{
    return {Arg::TEXT, nullptr, optional};
}
inline Arg boolean(bool optional = false)
{
    return {Arg::BOOLEAN, nullptr, optional};
}

inline bool passes(lua_State* L, int at, const Arg& arg, tolua_Error* err)
{
    const int def = arg.optional ? 1 : 0;
    switch (arg.kind) {
    case Arg::SELF:
        return tolua_isusertype(L, at, arg.type, 0, err) != 0;
    case Arg::CLASS:
        return tolua_isusertable(L, at, arg.type, 0, err) != 0;
    case Arg::OBJECT:
        return scriptObjectArg(L, at, arg.type, def, err) != 0;
    case Arg::NUMBER:
        return tolua_isnumber(L, at, def, err) != 0;
    case Arg::TEXT:
        return tolua_isstring(L, at, def, err) != 0;
    case Arg::BOOLEAN:
        return tolua_isboolean(L, at, def, err) != 0;
    }
    return false;
}

// Tests the arguments from position 1 and the empty position after them;
// on the first failure raises "error in function '<function>'." with the
// position, the value found and the one expected. Returns only when all
// passed.
inline void check(lua_State* L, const char* function, std::initializer_list<Arg> args)
{
    tolua_Error err;
    int at = 1;
    for (const Arg& arg : args) {
        if (!passes(L, at, arg, &err))
            break;
        ++at;
    }
    if (at == static_cast<int>(args.size()) + 1 && tolua_isnoobj(L, at, &err))
        return;
    char message[128];
    std::snprintf(message, sizeof message, "#ferror in function '%s'.", function);
    tolua_error(L, message, &err);
}

// The object at position 1, or "invalid 'self' in <where> '<name>'" when it
// is none (nil, or a value whose object is gone).
template <class T>
T* selfAtOne(lua_State* L, const char* where, const char* name)
{
    auto* object = static_cast<T*>(tolua_tousertype(L, 1, nullptr));
    if (!object) {
        char message[160];
        std::snprintf(message, sizeof message, "invalid 'self' in %s '%s'", where, name);
        tolua_error(L, message, nullptr);
    }
    return object;
}

// The object at position 1 of a checked method, or the method's
// "invalid 'self'" error.
template <class T>
T* selfOf(lua_State* L, const char* function)
{
    return selfAtOne<T>(L, "function", function);
}

// The object at position 1 of a variable's getter or setter, or the
// variable's "invalid 'self'" error.
template <class T>
T* variableSelf(lua_State* L, const char* variable)
{
    return selfAtOne<T>(L, "accessing variable", variable);
}

// The value assigned to a pointer variable: nil (a null pointer) or an
// object of type; anything else raises the assignment error.
template <class T>
T* assignedObject(lua_State* L, const char* type)
{
    tolua_Error err;
    if (!scriptObjectArg(L, 2, type, 0, &err))
        tolua_error(L, "#vinvalid type in variable assignment.", &err);
    return static_cast<T*>(tolua_tousertype(L, 2, nullptr));
}

}  // namespace wrapperchecks
