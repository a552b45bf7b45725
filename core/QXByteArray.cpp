/*
 * Stores and reads binary values and text in a growable byte buffer at a moving position. Numbers
 * pass through readValue and writeValue, which convert between a value and its little-endian
 * bytes, then through readRaw and writeRaw, which check bounds and move the position. Writes
 * depend on reserve to extend the buffer, while reads depend on canRead. mSize counts the bytes in
 * use and may be below mBuffer.size(), which includes spare room. A refused read or write leaves
 * the position where it was.
 */
#include "core/QXByteArray.h"

#include <algorithm>
#include <cstring>
#include <new>

static_assert(sizeof(float) == 4 && sizeof(double) == 8, "binary32 and binary64 expected");

namespace {

// Values are stored little-endian whatever the host; these keep the byte
// order explicit instead of relying on the host's layout.
template <class U>
void storeLE(uint8_t* out, U value)
{
    // Lowest byte first: the 16-bit value 0x1234 is stored as 34 12.
    for (std::size_t i = 0; i < sizeof(U); ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

template <class U>
U loadLE(const uint8_t* in)
{
    U value = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i)
        value = static_cast<U>(value | (static_cast<U>(in[i]) << (8 * i)));
    return value;
}

}  // namespace

bool QXByteArray::init(uint32_t n)
{
    // Runs before the checks, so a refused size leaves an empty array and not the old contents.
    clear();
    if (n > kMaxSize)
        return false;
    try {
        mBuffer.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    mSize = n;
    mLength = n;
    return true;
}

void QXByteArray::clear()
{
    // Swapping with a temporary frees the memory; vector's own clear would keep the capacity.
    std::vector<uint8_t>().swap(mBuffer);
    mSize = 0;
    mLength = 0;
    mPosition = 0;
}

bool QXByteArray::canRead(uint32_t n) const
{
    // Written so that no sum can wrap: the position may hold any value.
    const uint32_t length = getLength();
    // With length 10 and position 8, n = 2 fits and n = 3 does not. At position 12 the first test
    // fails before the subtraction could wrap.
    return mPosition <= length && n <= length - mPosition;
}

bool QXByteArray::reserve(uint32_t offset, uint32_t n)
{
    // offset is checked first so that the subtraction cannot wrap; after both tests offset + n is
    // at most kMaxSize.
    if (offset > kMaxSize || n > kMaxSize - offset)
        return false;
    const uint32_t end = offset + n;
    if (end <= mSize)
        return true;
    if (end > mBuffer.size()) {
        // Geometric growth keeps a run of small appends linear.
        std::size_t grown = std::max<std::size_t>(end, mBuffer.size() * 2);
        grown = std::min<std::size_t>(grown, kMaxSize);
        try {
            // A 100-byte buffer asked for 101 grows to 200, within kMaxSize. If that much memory
            // is refused, the exact size is tried before giving up.
            mBuffer.resize(grown, 0);
        } catch (const std::bad_alloc&) {
            try {
                mBuffer.resize(end, 0);
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
    }
    // Only the bytes asked for count as used, not the spare room.
    mSize = end;
    return true;
}

bool QXByteArray::readRaw(void* out, uint32_t n)
{
    if (!canRead(n))
        return false;
    if (n > 0)
        std::memcpy(out, mBuffer.data() + mPosition, n);
    mPosition += n;
    return true;
}

bool QXByteArray::writeRaw(const void* bytes, uint32_t n)
{
    const uint32_t oldSize = mSize;
    // On refusal nothing has been copied and the position has not moved.
    if (!reserve(mPosition, n))
        return false;
    if (n > 0)
        std::memcpy(mBuffer.data() + mPosition, bytes, n);
    mPosition += n;
    // The length follows only a write that extended mSize; overwriting bytes within it leaves
    // mLength alone.
    if (mSize > oldSize)
        mLength = std::max(mLength, mPosition);
    return true;
}

template <class T>
T QXByteArray::readValue()
{
    uint8_t raw[sizeof(T)];
    // Too few bytes give zero and an unmoved position, so the result alone does not tell a failed
    // read from a stored zero.
    if (!readRaw(raw, sizeof(T)))
        return T();
    using U = std::conditional_t<
        sizeof(T) == 1, uint8_t,
        std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    const U bits = loadLE<U>(raw);
    T value;
    // Copies the bit pattern, which turns the unsigned bits into a float or a signed number
    // without a numeric conversion.
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}

template <class T>
bool QXByteArray::writeValue(T value)
{
    using U = std::conditional_t<
        sizeof(T) == 1, uint8_t,
        std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    U bits;
    std::memcpy(&bits, &value, sizeof(T));
    uint8_t raw[sizeof(T)];
    storeLE<U>(raw, bits);
    return writeRaw(raw, sizeof(T));
}

bool QXByteArray::readBoolean()
{
    return readValue<uint8_t>() != 0;
}
int8_t QXByteArray::readByte()
{
    // The same stored byte 0xFF reads as -1 here and as 255 through readUnsignedByte.
    return readValue<int8_t>();
}
uint8_t QXByteArray::readUnsignedByte()
{
    return readValue<uint8_t>();
}
int16_t QXByteArray::readShort()
{
    return readValue<int16_t>();
}
uint16_t QXByteArray::readUnsignedShort()
{
    return readValue<uint16_t>();
}
int32_t QXByteArray::readInt()
{
    return readValue<int32_t>();
}
uint32_t QXByteArray::readUnsignedInt()
{
    return readValue<uint32_t>();
}
float QXByteArray::readFloat()
{
    return readValue<float>();
}
double QXByteArray::readDouble()
{
    return readValue<double>();
}

bool QXByteArray::writeBoolean(bool value)
{
    return writeValue<uint8_t>(value ? 1 : 0);
}
bool QXByteArray::writeByte(int32_t value)
{
    // Keeps the low 8 bits: 300 is stored as 44, and -1 as 255, which readByte returns as -1.
    return writeValue<uint8_t>(static_cast<uint8_t>(value));
}
bool QXByteArray::writeShort(int32_t value)
{
    // Keeps the low 16 bits, so 70000 is stored as 4464.
    return writeValue<uint16_t>(static_cast<uint16_t>(value));
}
bool QXByteArray::writeInt(int32_t value)
{
    return writeValue<int32_t>(value);
}
bool QXByteArray::writeUnsignedInt(uint32_t value)
{
    return writeValue<uint32_t>(value);
}
bool QXByteArray::writeFloat(float value)
{
    return writeValue<float>(value);
}
bool QXByteArray::writeDouble(double value)
{
    return writeValue<double>(value);
}

bool QXByteArray::readBytes(QXByteArray& target, uint32_t offset, uint32_t n)
{
    if (!canRead(n))
        return false;
    // Returns before reserve, so copying nothing does not extend the target.
    if (n == 0)
        return true;
    const uint32_t oldSize = target.mSize;
    // Growth may move the target's buffer, and this array's too when they are the same, so the
    // data pointers are taken only afterwards.
    if (!target.reserve(offset, n))
        return false;
    // target may be this array: memmove copes with the overlap.
    std::memmove(target.mBuffer.data() + offset, mBuffer.data() + mPosition, n);
    if (target.mSize > oldSize)
        target.mLength = std::max(target.mLength, offset + n);
    mPosition += n;
    return true;
}

bool QXByteArray::writeBytes(const QXByteArray& source, uint32_t offset, uint32_t n)
{
    // The offset counts from the start of source, whose own position is neither used nor moved.
    if (offset > source.getLength() || n > source.getLength() - offset)
        return false;
    if (n == 0)
        return true;
    if (&source == this) {
        // Growth could move the source bytes; copy them out first.
        const std::vector<uint8_t> copy(mBuffer.begin() + offset, mBuffer.begin() + offset + n);
        return writeRaw(copy.data(), n);
    }
    return writeRaw(source.mBuffer.data() + offset, n);
}

bool QXByteArray::readBuff(void* out, uint32_t n)
{
    // A null pointer is accepted only when there is nothing to copy.
    if (!out && n > 0)
        return false;
    return readRaw(out, n);
}

bool QXByteArray::writeBuff(const void* bytes, uint32_t n)
{
    if (!bytes && n > 0)
        return false;
    return writeRaw(bytes, n);
}

std::string QXByteArray::readUTFBytes(uint32_t n)
{
    if (!canRead(n))
        return std::string();
    // Built from a count, so zero bytes inside the text are kept.
    std::string text(reinterpret_cast<const char*>(mBuffer.data()) + mPosition, n);
    mPosition += n;
    return text;
}

std::string QXByteArray::readMultiByte(uint32_t n, const std::string& /*charSet*/)
{
    // The character set is ignored; the bytes come back unconverted.
    return readUTFBytes(n);
}

bool QXByteArray::writeUTFBytes(const std::string& text)
{
    // Tested before the cast to 32 bits, which could otherwise cut a huge size down to a small
    // one.
    if (text.size() > kMaxSize)
        return false;
    // No length is stored, so a reader must know the byte count.
    return writeRaw(text.data(), static_cast<uint32_t>(text.size()));
}

bool QXByteArray::writeMultiByte(const std::string& text, const std::string& /*charSet*/)
{
    return writeUTFBytes(text);
}

std::string QXByteArray::readUTF()
{
    if (!canRead(2))
        return std::string();
    // Looks at the prefix without moving the position. With a prefix of 5 and only 3 bytes behind
    // it, the result is empty and the position still points at the prefix.
    const uint32_t n = loadLE<uint16_t>(mBuffer.data() + mPosition);
    if (getLength() - mPosition - 2 < n)
        return std::string();  // the whole string or nothing: the prefix stays unread
    mPosition += 2;
    return readUTFBytes(n);
}

bool QXByteArray::writeUTF(const std::string& text)
{
    // 65535 is the largest length the two-byte prefix can hold.
    if (text.size() > 0xffff)
        return false;
    // One write for prefix and bytes, so a refused write leaves nothing behind.
    std::string record(2, '\0');
    // "abc" becomes 03 00 61 62 63.
    storeLE<uint16_t>(reinterpret_cast<uint8_t*>(&record[0]), static_cast<uint16_t>(text.size()));
    record += text;
    return writeRaw(record.data(), static_cast<uint32_t>(record.size()));
}

std::string QXByteArray::readString()
{
    if (!canRead(4))
        return std::string();
    const int32_t n = static_cast<int32_t>(loadLE<uint32_t>(mBuffer.data() + mPosition));
    // The sign is tested before the cast, which would turn a negative length into a huge one.
    // canRead(4) has already ensured that the subtraction cannot wrap.
    if (n < 0 || getLength() - mPosition - 4 < static_cast<uint32_t>(n))
        return std::string();
    mPosition += 4;
    return readUTFBytes(static_cast<uint32_t>(n));
}

bool QXByteArray::writeString(const std::string& text)
{
    // Leaves room for the four-byte prefix within kMaxSize.
    if (text.size() > kMaxSize - 4)
        return false;
    std::string record(4, '\0');
    storeLE<uint32_t>(reinterpret_cast<uint8_t*>(&record[0]), static_cast<uint32_t>(text.size()));
    record += text;
    return writeRaw(record.data(), static_cast<uint32_t>(record.size()));
}

std::string QXByteArray::readLine()
{
    const uint32_t length = getLength();
    // A blank line also returns an empty string, but it moves the position; at the end the
    // position stays.
    if (mPosition >= length)
        return std::string();
    const char* base = reinterpret_cast<const char*>(mBuffer.data());
    const char* begin = base + mPosition;
    const char* end = base + length;
    const char* feed = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
    const char* stop = feed ? feed : end;
    const char* lineEnd = stop;
    // Drops one '\r' directly before the feed or the end of the data; any other stays in the line.
    if (lineEnd > begin && lineEnd[-1] == '\r')
        --lineEnd;
    std::string line(begin, static_cast<std::size_t>(lineEnd - begin));
    // Steps past the feed. From "ab\r\ncd" the first call returns "ab" and leaves position 4; the
    // second returns "cd" and leaves 6.
    mPosition = feed ? static_cast<uint32_t>(feed - base) + 1 : length;
    return line;
}
