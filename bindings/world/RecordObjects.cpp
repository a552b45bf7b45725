// The obj field of scene objects and lamps: the records hold it without
// counting it (it reads nil once the object is gone) and take it from the
// record that held it before, which the generated field accessors cannot
// express.
#include <tolua++.h>

#include "bindings/GuardedRegistration.h"
#include "bindings/ScriptHost.h"
#include "bindings/ScriptObjectTracker.h"
#include "bindings/ToluaFix.h"
#include "bindings/WrapperChecks.h"
#include "model/QXObj3D.h"
#include "world/QXLamp.h"
#include "world/QXSceneObj.h"

namespace {

template <class Record>
int getObj(lua_State* L)
{
    auto* self = wrapperchecks::variableSelf<Record>(L, "obj");
    QXObj3D* object = self->obj.get();
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    tolua_pushusertype(L, object, "QXObj3D");
    return 1;
}

template <class Record>
int setObj(lua_State* L)
{
    auto* self = wrapperchecks::variableSelf<Record>(L, "obj");
    tolua_Error err;
    if (!lua_isnil(L, 2) && !scriptObjectArg(L, 2, "QXObj3D", 0, &err))
        tolua_error(L, "#vinvalid type in variable assignment.", &err);
    auto* object = static_cast<QXObj3D*>(tolua_tousertype(L, 2, nullptr));
    // What the record may not own (a terrain piece, its own scene) is not
    // taken: the field keeps what it held.
    if (QXRecordObj::mayHold(object, self->getScene()))
        self->obj = object;
    return 0;
}

// The vectors and colours read from a record's fields point into the
// record: its destruction clears them, so a script that kept one (a
// position read before delSceneObj) meets an invalid value instead of
// writing into freed memory.
void forgetSceneObjFields(QXSceneObj* record)
{
    lua_State* L = ScriptHost::state();
    if (!L || !record)
        return;
    for (QXVector3* vector : {&record->position, &record->rotate, &record->scale})
        ScriptObjectTracker::forgetValue(L, vector, "QXVector3");
    ScriptObjectTracker::forgetValue(L, &record->color, "QXColor");
}

void forgetLampFields(QXLamp* lamp)
{
    lua_State* L = ScriptHost::state();
    if (!L || !lamp)
        return;
    ScriptObjectTracker::forgetValue(L, &lamp->position, "QXVector3");
    ScriptObjectTracker::forgetValue(L, &lamp->color, "QXColor");
}

}  // namespace

int tolua_world_record_objects_open(lua_State* L)
{
    static const int sceneObjObserver = QXSceneObj::destroyObservers().add(&forgetSceneObjFields);
    static const int lampObserver = QXLamp::destroyObservers().add(&forgetLampFields);
    (void)sceneObjObserver;
    (void)lampObserver;
    tolua_open(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_beginmodule(L, "QXSceneObj");
    guardedregistration::variable<&getObj<QXSceneObj>, &setObj<QXSceneObj>>(L, "obj");
    tolua_endmodule(L);
    tolua_beginmodule(L, "QXLamp");
    guardedregistration::variable<&getObj<QXLamp>, &setObj<QXLamp>>(L, "obj");
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
