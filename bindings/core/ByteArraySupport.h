#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bindings/BindingSupport.h"
#include "core/QXByteArray.h"

// Number conversions of the byte array's arguments. A signed 32-bit argument
// out of range (or NaN) gives INT32_MIN; an unsigned one keeps the low 32 bits
// of the value truncated to 64 bits, so -1 arrives as 4294967295.
namespace scriptapi {

inline int32_t toInt32(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

inline uint32_t toUint32(double value)
{
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0))
        return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

// Free functions bound as members; named as the script sees them so that
// their error texts name the script function.

inline void setLength(QXByteArray* bytes, double length)
{
    bytes->setLength(toUint32(length));
}

inline void setPosition(QXByteArray* bytes, double position)
{
    bytes->setPosition(toUint32(position));
}

inline void init(QXByteArray* bytes, double length)
{
    bytes->init(toUint32(length));
}

// A nil array copies nothing.
inline void readBytes(QXByteArray* bytes, QXByteArray* target, double offset, double length)
{
    if (target)
        bytes->readBytes(*target, toUint32(offset), toUint32(length));
}

inline void writeBytes(QXByteArray* bytes, QXByteArray* source, double offset, double length)
{
    if (source)
        bytes->writeBytes(*source, toUint32(offset), toUint32(length));
}

// A script string cannot receive bytes: the bytes are consumed and the
// position moves on, which is what scripts use it for.
inline void readBuff(QXByteArray* bytes, const char*, double length)
{
    const uint32_t count = toUint32(length);
    if (count <= bytes->bytesAvailable())
        bytes->setPosition(bytes->getPosition() + count);
}

inline std::string readMultiByte(QXByteArray* bytes, double length, std::string& charSet)
{
    return bytes->readMultiByte(toUint32(length), charSet);
}

inline void* readObject(QXByteArray*)
{
    return nullptr;
}

inline std::string readUTFBytes(QXByteArray* bytes, double length)
{
    return bytes->readUTFBytes(toUint32(length));
}

inline void writeByte(QXByteArray* bytes, double value)
{
    bytes->writeByte(toInt32(value));
}

inline void writeInt(QXByteArray* bytes, double value)
{
    bytes->writeInt(toInt32(value));
}

inline void writeShort(QXByteArray* bytes, double value)
{
    bytes->writeShort(toInt32(value));
}

inline void writeUnsignedInt(QXByteArray* bytes, double value)
{
    bytes->writeUnsignedInt(toUint32(value));
}

inline void writeObject(QXByteArray*, void*) {}

}  // namespace scriptapi
