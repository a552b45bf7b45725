// QXObject's delete, written by hand so that a script's delete follows the
// engine's one lifetime rule (core/QXLifetime.h) instead of freeing the
// object on the spot: services, the stage, shared layers and pieces whose
// holder cannot let them go refuse it, an
// object engine holders still count on stays alive for them, and an object
// the engine may be inside is freed once the engine has left it. The
// script's value reads as deleted at once in every case.

#include "bindings/GuardedRegistration.h"
#include "bindings/ScriptObjectTracker.h"
#include "core/QXLifetime.h"
#include "core/QXObject.h"
#include "tolua++.h"

namespace {

int objectDelete(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "QXObject", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        tolua_error(L, "#ferror in function 'delete'.", &err);
        return 0;
    }
    auto* self = static_cast<QXObject*>(tolua_tousertype(L, 1, nullptr));
    if (!self)
        tolua_error(L, "invalid 'self' in function 'delete'", nullptr);
    // Refused with nothing done for a service, or for a piece whose holder
    // cannot let it go. The tracker forgets by address only, so it may run
    // after a free that happened at once. The values the object keeps by
    // address stay anchored until it is destroyed (the tracker's destroy
    // hook lets them go): an orphan that holders still count on uses them.
    if (!self->isScriptDeletable() || !QXLifetime::letGo(self, QXLifetime::By::Delete))
        tolua_error(L, "engine-owned 'self' in function 'delete'", nullptr);
    ScriptObjectTracker::forgetValue(L, self, "QXObject");
    return 0;
}

}  // namespace

int tolua_core_object_lifetime_open(lua_State* L)
{
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_beginmodule(L, "QXObject");
    guardedregistration::function<&objectDelete>(L, "delete");
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
