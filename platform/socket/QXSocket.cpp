/*
 * Puts bounds checks between the typed reads and writes and the two packet buffers. Each write
 * asks canWrite before it touches the send buffer, so a refused one leaves no partial value
 * behind. The send buffer's position is both the place of the next write and the number of bytes
 * used so far.
 */
#include "platform/socket/QXSocket.h"

#include <cstring>

QXSocket::QXSocket()
{
    sendBuffer.init(kSendCapacity);
    // Until the first packet the whole buffer counts as readable.
    receiveBuffer.init(kReceiveCapacity);
}

QXSocket::~QXSocket() = default;

bool QXSocket::canWrite(uint32_t n) const
{
    const uint32_t position = sendBuffer.getPosition();
    // Subtracts rather than adds, so a huge n cannot wrap round: at position 10000 only 240 bytes
    // remain, and 300 are refused.
    return position <= kSendCapacity && n <= kSendCapacity - position;
}

bool QXSocket::readBytes(QXByteArray& target, uint32_t offset, uint32_t length)
{
    // Every bound is checked before copying, so a refused read leaves the target and the read
    // position unchanged.
    if (offset > target.capacity() || length > target.capacity() - offset || length > receiveBuffer.bytesAvailable() ||
        receiveBuffer.getPosition() > receiveBuffer.getLength())
        return false;
    if (length > 0)
        std::memcpy(target.data() + offset, receiveBuffer.data() + receiveBuffer.getPosition(), length);
    receiveBuffer.setPosition(receiveBuffer.getPosition() + length);
    return true;
}

std::string QXSocket::readMultiByte(uint32_t length, const std::string& charSet)
{
    // charSet has no effect here: the bytes are read just as readUTFBytes reads them.
    return receiveBuffer.readUTFBytes(length);
}

bool QXSocket::writeBoolean(bool value)
{
    return canWrite(1) && sendBuffer.writeBoolean(value);
}

bool QXSocket::writeByte(int32_t value)
{
    return canWrite(1) && sendBuffer.writeByte(value);
}

bool QXSocket::writeShort(int32_t value)
{
    return canWrite(2) && sendBuffer.writeShort(value);
}

bool QXSocket::writeInt(int32_t value)
{
    return canWrite(4) && sendBuffer.writeInt(value);
}

bool QXSocket::writeUnsignedInt(uint32_t value)
{
    return canWrite(4) && sendBuffer.writeUnsignedInt(value);
}

bool QXSocket::writeFloat(float value)
{
    return canWrite(4) && sendBuffer.writeFloat(value);
}

bool QXSocket::writeDouble(float value)
{
    return canWrite(8) && sendBuffer.writeDouble(static_cast<double>(value));
}

bool QXSocket::writeBytes(const QXByteArray& source, uint32_t offset, uint32_t length)
{
    if (offset > source.capacity() || length > source.capacity() - offset || !canWrite(length))
        return false;
    return length == 0 || sendBuffer.writeBuff(source.data() + offset, length);
}

bool QXSocket::writeMultiByte(const std::string& text, const std::string& charSet)
{
    return writeUTFBytes(text);
}

bool QXSocket::writeUTF(const std::string& text)
{
    // The 16-bit length prefix can count no further than 65535, and takes two bytes of room
    // itself.
    if (text.size() > 0xFFFF || !canWrite(static_cast<uint32_t>(2 + text.size())))
        return false;
    return sendBuffer.writeUTF(text);
}

bool QXSocket::writeUTFBytes(const std::string& text)
{
    // The size is compared before the cast, which would cut 4294967296 down to 0.
    if (text.size() > kSendCapacity || !canWrite(static_cast<uint32_t>(text.size())))
        return false;
    return sendBuffer.writeUTFBytes(text);
}
