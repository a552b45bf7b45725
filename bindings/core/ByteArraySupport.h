#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bindings/BindingSupport.h"
#include "bindings/ScriptOwnership.h"
#include "core/QXByteArray.h"

// Number conversions of the byte array's arguments. A signed 32-bit argument
// out of range (or NaN) gives INT32_MIN; an unsigned one keeps the low 32 bits
// of the value truncated to 64 bits, so -1 arrives as 4294967295.
namespace scriptapi {

// The most bytes a script may size an array to by name (init): one block of
// what a single script call may allocate. The engine's own reads of files
// keep QXByteArray::kMaxSize.
constexpr uint32_t kMaxScriptBytes = 256u << 20;

inline int32_t toInt32(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

inline uint32_t toUint32(double value)
{
    return ScriptNumber::toUint32(value);
}

// Script accesses never leave the array: a read must stay inside the length
// and the bytes the buffer holds (getLength), a write or copy inside the
// buffer (`capacity`, what init gave). Outside that the call raises a script
// error before anything moves.

inline void rangeError(lua_State* L, const char* function, const char* what, uint32_t count, uint32_t position,
                       uint32_t limit)
{
    char message[192];
    std::snprintf(message, sizeof message, "%s: %s %u bytes at position %u passes the end of the array (%u bytes)",
                  function, what, count, position, limit);
    lua_pushstring(L, message);
    lua_error(L);
}

inline bool fits(uint32_t position, uint32_t count, uint32_t limit)
{
    return position <= limit && count <= limit - position;
}

inline void needRead(lua_State* L, const QXByteArray& bytes, uint32_t count, const char* function)
{
    if (!fits(bytes.getPosition(), count, bytes.getLength()))
        rangeError(L, function, "reading", count, bytes.getPosition(), bytes.getLength());
}

inline void needWrite(lua_State* L, const QXByteArray& bytes, uint32_t count, const char* function)
{
    if (!fits(bytes.getPosition(), count, bytes.capacity()))
        rangeError(L, function, "writing", count, bytes.getPosition(), bytes.capacity());
}

// A copy needs its other array unless it copies nothing.
inline void needArray(lua_State* L, const QXByteArray* bytes, uint32_t count, const char* function)
{
    if (!bytes && count > 0) {
        char message[128];
        std::snprintf(message, sizeof message, "%s: no byte array to copy %u bytes with", function, count);
        lua_pushstring(L, message);
        lua_error(L);
    }
}

// Free functions bound as members; named as the script sees them so that
// their error texts name the script function.

// Scripts see the length as they set it, also past the bytes held.
inline unsigned int getLength(QXByteArray* bytes)
{
    return bytes->recordedLength();
}

// Records the length only: the buffer is neither allocated nor resized, so a
// script that sets a length in the gigabytes costs nothing.
inline void setLength(QXByteArray* bytes, double length)
{
    bytes->setLength(toUint32(length));
}

inline unsigned int bytesAvailable(QXByteArray* bytes)
{
    return bytes->recordedLength() - bytes->getPosition();
}

inline void setPosition(QXByteArray* bytes, double position)
{
    bytes->setPosition(toUint32(position));
}

// A size past what a script may ask for, or one the allocation cannot give,
// is said rather than leaving the array silently empty. A size is a count, so
// it saturates rather than keeping the low 32 bits: 2^32 is not an empty
// array. The bound is checked before anything is allocated.
inline void init(QXByteArray* bytes, double length, lua_State* L)
{
    const int64_t n = ScriptNumber::toInteger<int64_t>(length);
    char message[160];
    if (n < 0 || n > static_cast<int64_t>(kMaxScriptBytes)) {
        bytes->clear();
        std::snprintf(message, sizeof message, "init: %.17g bytes is outside the sizes an array takes (0 to %u)",
                      length, kMaxScriptBytes);
    } else if (!bytes->init(static_cast<uint32_t>(n))) {
        std::snprintf(message, sizeof message, "init: no memory for %lld bytes", static_cast<long long>(n));
    } else {
        // The array is the value at index 1 (the member's self).
        ScriptOwnership::chargeHeld(L, 1, static_cast<std::size_t>(n));
        return;
    }
    lua_pushstring(L, message);
    lua_error(L);
}

inline bool readBoolean(QXByteArray* bytes, lua_State* L)
{
    needRead(L, *bytes, 1, "readBoolean");
    return bytes->readBoolean();
}

inline int readByte(QXByteArray* bytes, lua_State* L)
{
    needRead(L, *bytes, 1, "readByte");
    return bytes->readByte();
}

inline unsigned int readUnsignedByte(QXByteArray* bytes, lua_State* L)
{
    needRead(L, *bytes, 1, "readUnsignedByte");
    return bytes->readUnsignedByte();
}

inline int readShort(QXByteArray* bytes, lua_State* L)
{
    needRead(L, *bytes, 2, "readShort");
    return bytes->readShort();
}

inline unsigned int readUnsignedShort(QXByteArray* bytes, lua_State* L)
{
    needRead(L, *bytes, 2, "readUnsignedShort");
    return bytes->readUnsignedShort();
}

inline int readInt(QXByteArray* bytes, lua_State* L)
{
    needRead(L, *bytes, 4, "readInt");
    return bytes->readInt();
}

inline unsigned int readUnsignedInt(QXByteArray* bytes, lua_State* L)
{
    needRead(L, *bytes, 4, "readUnsignedInt");
    return bytes->readUnsignedInt();
}

inline float readFloat(QXByteArray* bytes, lua_State* L)
{
    needRead(L, *bytes, 4, "readFloat");
    return bytes->readFloat();
}

inline double readDouble(QXByteArray* bytes, lua_State* L)
{
    needRead(L, *bytes, 8, "readDouble");
    return bytes->readDouble();
}

// The target's bytes from offset must lie inside its buffer.
inline void readBytes(QXByteArray* bytes, QXByteArray* target, double offset, double length, lua_State* L)
{
    const uint32_t at = toUint32(offset);
    const uint32_t count = toUint32(length);
    needArray(L, target, count, "readBytes");
    if (!target || count == 0)
        return;
    needRead(L, *bytes, count, "readBytes");
    if (!fits(at, count, target->capacity()))
        rangeError(L, "readBytes", "writing", count, at, target->capacity());
    bytes->readBytes(*target, at, count);
}

// The source's bytes from offset must lie inside its length.
inline void writeBytes(QXByteArray* bytes, QXByteArray* source, double offset, double length, lua_State* L)
{
    const uint32_t at = toUint32(offset);
    const uint32_t count = toUint32(length);
    needArray(L, source, count, "writeBytes");
    if (!source || count == 0)
        return;
    if (!fits(at, count, source->getLength()))
        rangeError(L, "writeBytes", "reading", count, at, source->getLength());
    needWrite(L, *bytes, count, "writeBytes");
    bytes->writeBytes(*source, at, count);
}

// A script string cannot receive bytes: the bytes are consumed and the
// position moves on, which is what scripts use it for.
inline void readBuff(QXByteArray* bytes, const char*, double length, lua_State* L)
{
    const uint32_t count = toUint32(length);
    needRead(L, *bytes, count, "readBuff");
    bytes->setPosition(bytes->getPosition() + count);
}

inline void* readObject(QXByteArray*)
{
    return nullptr;
}

// The whole 16-bit string or an error: the count must fit as well as the bytes.
inline std::string readUTF(QXByteArray* bytes, lua_State* L)
{
    needRead(L, *bytes, 2, "readUTF");
    const uint32_t start = bytes->getPosition();
    const uint32_t count = bytes->readUnsignedShort();
    bytes->setPosition(start);
    if (!fits(start + 2, count, bytes->getLength()))
        rangeError(L, "readUTF", "reading", 2 + count, start, bytes->getLength());
    return bytes->readUTF();
}

inline std::string readUTFBytes(QXByteArray* bytes, double length, lua_State* L)
{
    const uint32_t count = toUint32(length);
    needRead(L, *bytes, count, "readUTFBytes");
    return bytes->readUTFBytes(count);
}

inline void writeBoolean(QXByteArray* bytes, bool value, lua_State* L)
{
    needWrite(L, *bytes, 1, "writeBoolean");
    bytes->writeBoolean(value);
}

inline void writeByte(QXByteArray* bytes, double value, lua_State* L)
{
    needWrite(L, *bytes, 1, "writeByte");
    bytes->writeByte(toInt32(value));
}

inline void writeShort(QXByteArray* bytes, double value, lua_State* L)
{
    needWrite(L, *bytes, 2, "writeShort");
    bytes->writeShort(toInt32(value));
}

inline void writeInt(QXByteArray* bytes, double value, lua_State* L)
{
    needWrite(L, *bytes, 4, "writeInt");
    bytes->writeInt(toInt32(value));
}

inline void writeUnsignedInt(QXByteArray* bytes, double value, lua_State* L)
{
    needWrite(L, *bytes, 4, "writeUnsignedInt");
    bytes->writeUnsignedInt(toUint32(value));
}

inline void writeFloat(QXByteArray* bytes, float value, lua_State* L)
{
    needWrite(L, *bytes, 4, "writeFloat");
    bytes->writeFloat(value);
}

inline void writeDouble(QXByteArray* bytes, double value, lua_State* L)
{
    needWrite(L, *bytes, 8, "writeDouble");
    bytes->writeDouble(value);
}

inline void writeObject(QXByteArray*, void*) {}

}  // namespace scriptapi
