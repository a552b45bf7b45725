#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "bindings/BindingSupport.h"
#include "bindings/core/ByteArraySupport.h"
#include "core/QXByteArray.h"
#include "core/ScriptNumber.h"
#include "platform/socket/QXSocket.h"
#include "platform/win32/QXPlatform.h"

// The socket's members written by hand; named as the script sees them so
// that their error texts name the script function.
namespace socketapi {

inline int32_t toInt32(double value)
{
    return ScriptNumber::toInteger<int32_t>(value);
}

// Unsigned arguments keep the low 32 bits, as the byte array's do, so -1
// arrives as 4294967295.
using scriptapi::toUint32;

inline void readBytes(QXSocket* socket, QXByteArray* bytes, double offset, double length)
{
    if (bytes)
        socket->readBytes(*bytes, toUint32(offset), toUint32(length));
}

inline std::string readMultiByte(QXSocket* socket, double length, std::string& charSet)
{
    return socket->readMultiByte(toUint32(length), charSet);
}

inline std::string readUTFBytes(QXSocket* socket, double length)
{
    return socket->readUTFBytes(toUint32(length));
}

inline void* readObject(QXSocket*)
{
    return nullptr;
}

inline void writeBoolean(QXSocket* socket, bool value)
{
    socket->writeBoolean(value);
}

inline void writeByte(QXSocket* socket, double value)
{
    socket->writeByte(toInt32(value));
}

inline void writeShort(QXSocket* socket, double value)
{
    socket->writeShort(toInt32(value));
}

inline void writeInt(QXSocket* socket, double value)
{
    socket->writeInt(toInt32(value));
}

inline void writeUnsignedInt(QXSocket* socket, double value)
{
    socket->writeUnsignedInt(toUint32(value));
}

inline void writeFloat(QXSocket* socket, float value)
{
    socket->writeFloat(value);
}

inline void writeDouble(QXSocket* socket, float value)
{
    socket->writeDouble(value);
}

inline void writeBytes(QXSocket* socket, QXByteArray* bytes, double offset, double length)
{
    if (bytes)
        socket->writeBytes(*bytes, toUint32(offset), toUint32(length));
}

inline void writeMultiByte(QXSocket* socket, std::string& value, std::string& charSet)
{
    socket->writeMultiByte(value, charSet);
}

// A text past the 16-bit count can never go out whole: an error, as the byte
// array's writeUTF raises, rather than a frame silently missing from the
// packet. A send buffer too full for it stays a refusal: a flush makes room.
inline void writeUTF(QXSocket* socket, std::string& value, lua_State* L)
{
    if (value.size() > 0xffff) {
        char message[128];
        std::snprintf(message, sizeof message, "writeUTF: a text of %zu bytes does not fit a 16-bit count",
                      value.size());
        lua_pushstring(L, message);
        lua_error(L);
    }
    socket->writeUTF(value);
}

inline void writeUTFBytes(QXSocket* socket, std::string& value)
{
    socket->writeUTFBytes(value);
}

inline void writeObject(QXSocket*, void*) {}

}  // namespace socketapi
