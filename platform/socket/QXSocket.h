#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/QXByteArray.h"
#include "core/QXEventDispatcher.h"

// The client's socket to the game server: scripts write a packet into the
// send buffer and flush it, and read each packet the server sends from the
// receive buffer during its SOCKET_DATA event. The typed reads and writes
// stay inside the buffers: a read past the packet reads nothing (zero, an
// empty text) and a write that would pass the send buffer's 10240 bytes is
// refused whole.
class QXSocket : public QXEventDispatcher {
public:
    static constexpr uint32_t kSendCapacity = 10240;
    static constexpr uint32_t kReceiveCapacity = 102400;

    QXSocket();
    ~QXSocket() override;

    // Set between connect and close (main thread); the link threads run
    // while it is set.
    std::atomic<bool> connected{false};
    QXByteArray sendBuffer;
    QXByteArray receiveBuffer;

    bool isConnected() const { return connected.load(std::memory_order_acquire); }
    uint32_t bytesAvailable() const { return receiveBuffer.bytesAvailable(); }

    virtual void close() {}
    virtual void connect(const std::string& host, int port) {}
    virtual void flush() {}

    // Reads of the receive buffer at its position.
    bool readBoolean() { return receiveBuffer.readBoolean(); }
    int readByte() { return receiveBuffer.readByte(); }
    unsigned readUnsignedByte() { return receiveBuffer.readUnsignedByte(); }
    int readShort() { return receiveBuffer.readShort(); }
    unsigned readUnsignedShort() { return receiveBuffer.readUnsignedShort(); }
    int readInt() { return receiveBuffer.readInt(); }
    uint32_t readUnsignedInt() { return receiveBuffer.readUnsignedInt(); }
    float readFloat() { return receiveBuffer.readFloat(); }
    // Eight bytes of a double, passed through single precision.
    double readDouble() { return static_cast<float>(receiveBuffer.readDouble()); }
    // Into target's storage at offset, never past it; target's length and
    // position stay.
    bool readBytes(QXByteArray& target, uint32_t offset, uint32_t length);
    std::string readMultiByte(uint32_t length, const std::string& charSet);
    std::string readUTF() { return receiveBuffer.readUTF(); }
    std::string readUTFBytes(uint32_t length) { return receiveBuffer.readUTFBytes(length); }
    std::string readLine() { return receiveBuffer.readLine(); }

    // Writes into the send buffer at its position; false when refused.
    bool writeBoolean(bool value);
    bool writeByte(int32_t value);
    bool writeShort(int32_t value);
    bool writeInt(int32_t value);
    bool writeUnsignedInt(uint32_t value);
    bool writeFloat(float value);
    // Rounded to single precision, written as eight bytes of a double.
    bool writeDouble(float value);
    // From source's storage at offset, never past it.
    bool writeBytes(const QXByteArray& source, uint32_t offset, uint32_t length);
    bool writeMultiByte(const std::string& text, const std::string& charSet);
    // A 16-bit length, then the bytes.
    bool writeUTF(const std::string& text);
    bool writeUTFBytes(const std::string& text);

    // Whether n more bytes fit in the send buffer.
    bool canWrite(uint32_t n) const;
};
