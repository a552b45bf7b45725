// QXUtils readString and writeString, the 32-bit length-prefixed texts of the
// engine's files. Written by hand so that a text that would leave the array
// raises its script error while no C++ text is alive in the wrapper.

#include <cstdint>
#include <string>

#include "bindings/BindingSupport.h"
#include "bindings/GuardedRegistration.h"
#include "bindings/core/ByteArraySupport.h"
#include "core/QXByteArray.h"
#include "core/QXUtils.h"
#include "tolua++.h"

namespace {

// Reads the length prefix itself, checks it against the array, then lets QXUtils do the read. A
// nil array gives an empty text.
int utilsReadString(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertable(L, 1, "QXUtils", 0, &err) || !scriptObjectArg(L, 2, "QXByteArray", 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        tolua_error(L, "#ferror in function 'readString'.", &err);
        return 0;
    }
    auto* bytes = static_cast<QXByteArray*>(tolua_tousertype(L, 2, nullptr));
    if (!bytes) {
        lua_pushstring(L, "");
        return 1;
    }
    scriptapi::needRead(L, *bytes, 4, "readString");
    const uint32_t start = bytes->getPosition();
    const int32_t count = bytes->readInt();
    // QXUtils::readString reads the prefix again, so the position goes back to it; a refused text
    // also leaves the position where the script had it.
    bytes->setPosition(start);
    // A negative count is refused before the cast would make it a huge one. With start 10 and
    // count 5 the text takes bytes 14 to 18, so the array must hold at least 19.
    if (count < 0 || !scriptapi::fits(start + 4, static_cast<uint32_t>(count), bytes->getLength()))
        scriptapi::rangeError(L, "readString", "reading", 4 + static_cast<uint32_t>(count), start, bytes->getLength());
    {
        const std::string text = QXUtils::readString(*bytes);
        lua_pushlstring(L, text.data(), text.size());
    }
    return 1;
}

int utilsWriteString(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertable(L, 1, "QXUtils", 0, &err) || !scriptObjectArg(L, 2, "QXByteArray", 0, &err) ||
        !tolua_isstring(L, 3, 0, &err) || !tolua_isnoobj(L, 4, &err)) {
        tolua_error(L, "#ferror in function 'writeString'.", &err);
        return 0;
    }
    auto* bytes = static_cast<QXByteArray*>(tolua_tousertype(L, 2, nullptr));
    // The text's bytes as stored, zero bytes included; nil gives none.
    std::size_t length = 0;
    const char* text = lua_isnil(L, 3) ? nullptr : lua_tolstring(L, 3, &length);
    if (bytes) {
        // Subtracting 4 from the limit keeps the sum from wrapping, and a huge length is refused
        // before it is narrowed to 32 bits.
        if (length > QXByteArray::kMaxSize - 4)
            scriptapi::rangeError(L, "writeString", "writing", QXByteArray::kMaxSize, bytes->getPosition(),
                                  bytes->capacity());
        // Room for prefix and text is asked for at once, before either is written, so a refusal
        // leaves no lone prefix: "abc" needs 7 bytes.
        scriptapi::needWrite(L, *bytes, static_cast<uint32_t>(4 + length), "writeString");
        bytes->writeInt(static_cast<int32_t>(length));
        bytes->writeBuff(text, static_cast<uint32_t>(length));
    }
    // The text is returned even when a nil array meant nothing was written.
    lua_pushlstring(L, text ? text : "", text ? length : 0);
    return 1;
}

}  // namespace

int tolua_core_utils_extra_open(lua_State* L)
{
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    // The QXUtils table must already exist here, since beginmodule only looks it up.
    tolua_beginmodule(L, "QXUtils");
    guardedregistration::function<&utilsReadString>(L, "readString");
    guardedregistration::function<&utilsWriteString>(L, "writeString");
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
