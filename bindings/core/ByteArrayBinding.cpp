// The QXByteArray members the generator cannot express: delete, which must
// also clear the script value (the array is no engine object, so the object
// tracker does not see it go), and writeBuff, which copies the script
// string's bytes as stored, zero bytes included.

#include <cstddef>

#include "bindings/ScriptObjectTracker.h"
#include "bindings/core/ByteArraySupport.h"
#include "core/QXByteArray.h"
#include "tolua++.h"

namespace {

int byteArrayDelete(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "QXByteArray", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        tolua_error(L, "#ferror in function 'delete'.", &err);
        return 0;
    }
    auto* self = static_cast<QXByteArray*>(tolua_tousertype(L, 1, nullptr));
    if (!self)
        tolua_error(L, "invalid 'self' in function 'delete'", nullptr);
    ScriptObjectTracker::forgetValue(L, self, "QXByteArray");
    self->destroy();
    return 0;
}

int byteArrayWriteBuff(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "QXByteArray", 0, &err) || !tolua_isstring(L, 2, 0, &err) ||
        !tolua_isnumber(L, 3, 1, &err) || !tolua_isnoobj(L, 4, &err)) {
        tolua_error(L, "#ferror in function 'writeBuff'.", &err);
        return 0;
    }
    auto* self = static_cast<QXByteArray*>(tolua_tousertype(L, 1, nullptr));
    std::size_t stored = 0;
    const char* bytes = lua_tolstring(L, 2, &stored);
    const uint32_t length = scriptapi::toUint32(tolua_tonumber(L, 3, 0));
    if (!self)
        tolua_error(L, "invalid 'self' in function 'writeBuff'", nullptr);
    // Never past the string's own bytes (a nil buffer has none).
    if (bytes && length <= stored)
        self->writeBuff(bytes, length);
    return 0;
}

}  // namespace

int tolua_core_bytearray_extra_open(lua_State* L)
{
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_beginmodule(L, "QXByteArray");
    tolua_function(L, "delete", byteArrayDelete);
    tolua_function(L, "writeBuff", byteArrayWriteBuff);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
