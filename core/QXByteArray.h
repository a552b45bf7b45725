#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The engine's byte buffer with a read/write position. Every multi-byte
// value is little-endian. Accesses are bounds-checked: a read that would pass
// the length (or the bytes the buffer holds) returns zero or an empty string
// and leaves the position alone. A write inside the size given to init leaves
// the length alone; a write past that size grows the buffer and extends the
// length to its end, so what was written can be read back. setLength records
// a length without touching the buffer. Nothing touches memory outside the
// buffer.
class QXByteArray {
public:
    static constexpr int ENDIAN_BIG = 0;
    static constexpr int ENDIAN_LITTLE = 1;
    // Ceiling for growth and for lengths read from data: the engine's formats
    // describe sizes as signed 32-bit values.
    static constexpr uint32_t kMaxSize = 0x7fffffffu;

    QXByteArray() = default;
    QXByteArray(const QXByteArray& other) = default;
    QXByteArray& operator=(const QXByteArray& other) = default;
    ~QXByteArray() = default;

    // Script delete and the collector: frees the buffer and the array.
    void destroy() { delete this; }
    // Set on arrays an engine owner shares out (the asset queue's files):
    // a script's delete refuses them. A copy is its holder's own again.
    struct EngineHeld {
        bool value = false;
        EngineHeld() = default;
        EngineHeld(const EngineHeld&) {}
        EngineHeld& operator=(const EngineHeld&) { return *this; }
    };
    EngineHeld heldByEngine;

    // Replaces the buffer with n bytes (zeroed); length n, position 0.
    // Answers false (and leaves the array empty) when n is too large.
    bool init(uint32_t n);
    // Frees the buffer; length and position 0; resUrl kept.
    void clear();

    // The valid bytes that data() holds: the recorded length, cut to the
    // buffer when setLength has put it past the end. Readers of data() take
    // this many bytes.
    uint32_t getLength() const { return mLength < mSize ? mLength : mSize; }
    // The length as last set by init, setLength, clear or a growing write.
    // Scripts see this one; it may pass the buffer, whose bytes stay as they
    // are: a length is a number scripts keep, not an allocation.
    uint32_t recordedLength() const { return mLength; }
    void setLength(uint32_t n) { mLength = n; }
    uint32_t getPosition() const { return mPosition; }
    // Any value is accepted; reads past length then fail.
    void setPosition(uint32_t p) { mPosition = p; }
    // getLength() - position in unsigned 32-bit arithmetic.
    uint32_t bytesAvailable() const { return getLength() - mPosition; }
    // The buffer's size: what init asked for, or more after a write grew it.
    uint32_t capacity() const { return mSize; }
    // The buffer (capacity() bytes); null when there is none.
    uint8_t* data() { return mSize ? mBuffer.data() : nullptr; }
    const uint8_t* data() const { return mSize ? mBuffer.data() : nullptr; }

    const std::string& getResUrl() const { return resUrl; }
    void setResUrl(const std::string& url) { resUrl = url; }

    bool readBoolean();
    int8_t readByte();
    uint8_t readUnsignedByte();
    int16_t readShort();
    uint16_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    float readFloat();
    double readDouble();

    bool writeBoolean(bool value);
    bool writeByte(int32_t value);   // low 8 bits
    bool writeShort(int32_t value);  // low 16 bits
    bool writeInt(int32_t value);
    bool writeUnsignedInt(uint32_t value);
    bool writeFloat(float value);
    bool writeDouble(double value);

    // Copies n bytes from this array's position into target at offset (the
    // target's length and position are kept unless it must grow).
    bool readBytes(QXByteArray& target, uint32_t offset, uint32_t n);
    // Copies n bytes of source from offset into this array at its position.
    bool writeBytes(const QXByteArray& source, uint32_t offset, uint32_t n);
    // Raw copies between the position and caller memory.
    bool readBuff(void* out, uint32_t n);
    bool writeBuff(const void* bytes, uint32_t n);

    // The next n bytes as they are, zero bytes included; charSet is ignored.
    std::string readMultiByte(uint32_t n, const std::string& charSet);
    std::string readUTFBytes(uint32_t n);
    bool writeUTFBytes(const std::string& text);
    bool writeMultiByte(const std::string& text, const std::string& charSet);

    // 16-bit form: unsigned 16-bit byte count, then the bytes.
    std::string readUTF();
    // Refuses (writes nothing) a text of more than 65535 bytes.
    bool writeUTF(const std::string& text);
    // 32-bit form of the engine's model, terrain and pack files and the cache
    // index: 32-bit byte count, then the bytes. A negative count, or one
    // larger than the bytes left, is refused.
    std::string readString();
    bool writeString(const std::string& text);

    // The next line without its line feed and one carriage return before it.
    std::string readLine();

    std::string resUrl;
    // Kept for the script layer's field layout; no operation reads them.
    int endian = ENDIAN_LITTLE;
    int objectEncoding = 0;

private:
    bool canRead(uint32_t n) const;
    // Makes room for n bytes at offset; false when that is impossible.
    bool reserve(uint32_t offset, uint32_t n);
    bool readRaw(void* out, uint32_t n);
    bool writeRaw(const void* bytes, uint32_t n);
    template <class T>
    T readValue();
    template <class T>
    bool writeValue(T value);

    // mBuffer may be larger than mSize: growth is geometric.
    std::vector<uint8_t> mBuffer;
    uint32_t mSize = 0;
    uint32_t mLength = 0;
    uint32_t mPosition = 0;
};
