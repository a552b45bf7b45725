// The QXByteArray members the generator cannot express: delete, which must
// also clear the script value (the array is no engine object, so the object
// tracker does not see it go), writeBuff, which copies the script string's
// bytes as stored, zero bytes included, and the members that take texts: their
// range errors are raised while no C++ text is alive in the wrapper, so the
// error's jump out of it leaves nothing behind.

#include <cstddef>
#include <cstdio>
#include <string>

#include "bindings/GuardedRegistration.h"
#include "bindings/ScriptObjectTracker.h"
#include "bindings/WrapperChecks.h"
#include "bindings/core/ByteArraySupport.h"
#include "core/QXByteArray.h"
#include "core/QXLifetime.h"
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
    if (self->heldByEngine.value)
        tolua_error(L, "engine-owned 'self' in function 'delete'", nullptr);
    ScriptObjectTracker::forgetValue(L, self, "QXByteArray");
    // The engine may be reading these bytes inside the call that runs the
    // script: unless the script made them inside that call, they go once it
    // has returned.
    QXLifetime::release(self, [self] { self->destroy(); });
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
    std::size_t stored = 0;
    const char* bytes = lua_tolstring(L, 2, &stored);
    const uint32_t length = scriptapi::toUint32(tolua_tonumber(L, 3, 0));
    QXByteArray* self = wrapperchecks::selfOf<QXByteArray>(L, "writeBuff");
    // Never past the string's own bytes (a nil buffer has none).
    if (length > stored) {
        char message[128];
        std::snprintf(message, sizeof message, "writeBuff: %u bytes asked of a buffer of %u bytes", length,
                      static_cast<unsigned>(stored));
        lua_pushstring(L, message);
        lua_error(L);
    }
    scriptapi::needWrite(L, *self, length, "writeBuff");
    self->writeBuff(bytes, length);
    return 0;
}

int byteArrayReadMultiByte(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "QXByteArray", 0, &err) || !tolua_isnumber(L, 2, 0, &err) ||
        !tolua_isstring(L, 3, 0, &err) || !tolua_isnoobj(L, 4, &err)) {
        tolua_error(L, "#ferror in function 'readMultiByte'.", &err);
        return 0;
    }
    const uint32_t length = scriptapi::toUint32(tolua_tonumber(L, 2, 0));
    const char* charSet = tolua_tostring(L, 3, nullptr);
    QXByteArray* self = wrapperchecks::selfOf<QXByteArray>(L, "readMultiByte");
    scriptapi::needRead(L, *self, length, "readMultiByte");
    {
        const std::string text = self->readUTFBytes(length);
        lua_pushlstring(L, text.data(), text.size());
    }
    lua_pushstring(L, charSet ? charSet : "");
    return 2;
}

// writeUTF, writeUTFBytes and writeMultiByte: the text's bytes (with the 16-bit
// count for writeUTF), then the echo of each text argument.
int writeText(lua_State* L, const char* name, bool counted, int texts)
{
    tolua_Error err;
    bool ok = tolua_isusertype(L, 1, "QXByteArray", 0, &err);
    for (int i = 0; ok && i < texts; ++i)
        ok = tolua_isstring(L, 2 + i, 0, &err);
    if (!ok || !tolua_isnoobj(L, 2 + texts, &err)) {
        char message[64];
        std::snprintf(message, sizeof message, "#ferror in function '%s'.", name);
        tolua_error(L, message, &err);
        return 0;
    }
    // The text's bytes as stored, zero bytes included; nil gives none.
    std::size_t length = 0;
    const char* text = lua_isnil(L, 2) ? nullptr : lua_tolstring(L, 2, &length);
    QXByteArray* self = wrapperchecks::selfOf<QXByteArray>(L, name);
    if (counted && length > 0xffff) {
        char message[128];
        std::snprintf(message, sizeof message, "%s: a text of %u bytes does not fit a 16-bit count", name,
                      static_cast<unsigned>(length));
        lua_pushstring(L, message);
        lua_error(L);
    }
    const std::size_t total = length + (counted ? 2 : 0);
    if (total > QXByteArray::kMaxSize)
        scriptapi::rangeError(L, name, "writing", QXByteArray::kMaxSize, self->getPosition(), self->capacity());
    scriptapi::needWrite(L, *self, static_cast<uint32_t>(total), name);
    if (counted)
        self->writeShort(static_cast<int32_t>(length));
    self->writeBuff(text, static_cast<uint32_t>(length));
    for (int i = 0; i < texts; ++i) {
        std::size_t echoLength = 0;
        const char* echo = lua_isnil(L, 2 + i) ? nullptr : lua_tolstring(L, 2 + i, &echoLength);
        lua_pushlstring(L, echo ? echo : "", echo ? echoLength : 0);
    }
    return texts;
}

int byteArrayWriteUTF(lua_State* L)
{
    return writeText(L, "writeUTF", true, 1);
}

int byteArrayWriteUTFBytes(lua_State* L)
{
    return writeText(L, "writeUTFBytes", false, 1);
}

int byteArrayWriteMultiByte(lua_State* L)
{
    return writeText(L, "writeMultiByte", false, 2);
}

}  // namespace

int tolua_core_bytearray_extra_open(lua_State* L)
{
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_beginmodule(L, "QXByteArray");
    guardedregistration::function<&byteArrayDelete>(L, "delete");
    guardedregistration::function<&byteArrayReadMultiByte>(L, "readMultiByte");
    guardedregistration::function<&byteArrayWriteBuff>(L, "writeBuff");
    guardedregistration::function<&byteArrayWriteMultiByte>(L, "writeMultiByte");
    guardedregistration::function<&byteArrayWriteUTF>(L, "writeUTF");
    guardedregistration::function<&byteArrayWriteUTFBytes>(L, "writeUTFBytes");
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
