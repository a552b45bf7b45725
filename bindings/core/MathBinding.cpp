// QXRectangle's constructors: new, new_local and the call form.
// Ownership: a rectangle made by new stays until the script hands it to the
// collector (tolua.takeownership); new_local and the call form are collected.
//
// Written by hand: a new rectangle is marked empty (unset) even when it is
// given a size, while the engine's sized constructor makes a set rectangle;
// the generator can only call a constructor as it is.

#include "bindings/GuardedRegistration.h"
#include "bindings/ScriptOwnership.h"
#include "core/QXRectangle.h"
#include "core/ScriptNumber.h"
#include "tolua++.h"

namespace {

float numberArg(lua_State* L, int index)
{
    return ScriptNumber::to<float>(tolua_tonumber(L, index, 0));
}

int construct(lua_State* L, bool collected)
{
    tolua_Error err;
    if (!tolua_isusertable(L, 1, "QXRectangle", 0, &err) || !tolua_isnumber(L, 2, 1, &err) ||
        !tolua_isnumber(L, 3, 1, &err) || !tolua_isnumber(L, 4, 1, &err) || !tolua_isnumber(L, 5, 1, &err) ||
        !tolua_isnoobj(L, 6, &err)) {
        tolua_error(L, "#ferror in function 'new'.", &err);
        return 0;
    }
    auto* rect = new QXRectangle();
    rect->x = numberArg(L, 2);
    rect->y = numberArg(L, 3);
    rect->width = numberArg(L, 4);
    rect->height = numberArg(L, 5);
    ScriptOwnership::pushConstructed(L, rect, "QXRectangle", collected);
    return 1;
}

int rectangleNew(lua_State* L)
{
    return construct(L, false);
}

int rectangleNewLocal(lua_State* L)
{
    return construct(L, true);
}

}  // namespace

int tolua_core_math_rectangle_open(lua_State* L)
{
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_beginmodule(L, "QXRectangle");
    guardedregistration::function<&rectangleNew>(L, "new");
    guardedregistration::function<&rectangleNewLocal>(L, "new_local");
    guardedregistration::function<&rectangleNewLocal>(L, ".call");
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
