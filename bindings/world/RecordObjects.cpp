// The obj field of scene objects and lamps: the records hold it without
// counting it (it reads nil once the object is gone), which the generated
// field accessors cannot express.
#include <tolua++.h>

#include "bindings/ToluaFix.h"
#include "model/QXObj3D.h"
#include "world/QXLamp.h"
#include "world/QXSceneObj.h"

namespace {

template <class Record>
int getObj(lua_State* L)
{
    auto* self = static_cast<Record*>(tolua_tousertype(L, 1, nullptr));
    if (!self)
        return luaL_error(L, "invalid 'self' in accessing variable 'obj'");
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
    auto* self = static_cast<Record*>(tolua_tousertype(L, 1, nullptr));
    if (!self)
        return luaL_error(L, "invalid 'self' in accessing variable 'obj'");
    tolua_Error err;
    if (!lua_isnil(L, 2) && !tolua_isusertype(L, 2, "QXObj3D", 0, &err))
        tolua_error(L, "#vinvalid type in variable assignment.", &err);
    self->obj = static_cast<QXObj3D*>(tolua_tousertype(L, 2, nullptr));
    return 0;
}

}  // namespace

int tolua_world_record_objects_open(lua_State* L)
{
    tolua_open(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_beginmodule(L, "QXSceneObj");
    tolua_variable(L, "obj", &getObj<QXSceneObj>, &setObj<QXSceneObj>);
    tolua_endmodule(L);
    tolua_beginmodule(L, "QXLamp");
    tolua_variable(L, "obj", &getObj<QXLamp>, &setObj<QXLamp>);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
