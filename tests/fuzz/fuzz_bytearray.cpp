// Byte array: a script of operations read from the input runs against the
// array and against a plain model of its documented rules (bounds-checked
// reads that leave the position alone on failure, writes that grow the
// buffer, little-endian values). Any difference in a value, the length, the
// position or the bytes is a fault.
#include "FuzzCheck.h"

#include "core/QXByteArray.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The ceiling comes from the array itself, so reserve() and the init case refuse a size exactly
// where the array is expected to.
constexpr uint32_t kMax = QXByteArray::kMaxSize;
// Both arrays are checked after each operation, so this bounds the work of one run; input left
// after 512 operations is ignored.
constexpr int kMaxOps = 512;

// Takes operation codes and arguments from the front of the input.
class Script {
public:
    Script(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool empty() const { return mPos >= mSize; }
    // Past the end every argument reads as 0, so an operation cut off by the end of the input
    // still runs, with the same arguments each time.
    uint8_t byte() { return mPos < mSize ? mData[mPos++] : 0; }
    uint32_t u16() { return byte() | (uint32_t(byte()) << 8); }
    uint32_t u32() { return u16() | (u16() << 16); }
    // Offsets and sizes stay small or far past the ceiling: a value just
    // under it would make a valid write allocate gigabytes.
    uint32_t where()
    {
        // Kinds 0 to 199 give 0 to 16383, 200 to 239 give at least 0x80000000, and the rest land
        // in the last 256 values, where offset + n would wrap in 32 bits: a byte of 3 gives
        // 0xfffffffc.
        const uint8_t kind = byte();
        if (kind < 200)
            return u16() & 0x3fff;
        if (kind < 240)
            return 0x80000000u | u32();
        return 0xffffffffu - byte();
    }
    // The single length byte keeps a text to 255 characters; the writeUTF and writeString cases
    // rely on this when they fill only the first byte of the length prefix.
    std::string text()
    {
        const size_t n = std::min<size_t>(byte(), mSize - std::min(mPos, mSize));
        std::string out(reinterpret_cast<const char*>(mData + mPos), n);
        mPos += n;
        return out;
    }
    std::string rest()
    {
        std::string out(reinterpret_cast<const char*>(mData + mPos), mSize - std::min(mPos, mSize));
        mPos = mSize;
        return out;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

// The reference state the array must match after each operation. The three fields move
// independently: position and length may both lie past the buffer, so reads go through held() and
// canRead(). A default Model is an empty array.
struct Model {
    std::vector<uint8_t> buf;  // the array's size in bytes
    uint32_t length = 0;       // as recorded: setLength may put it past the buffer
    uint32_t position = 0;

    // The bytes reads may take: the length, cut to the buffer.
    uint32_t held() const { return std::min<uint32_t>(length, static_cast<uint32_t>(buf.size())); }
    // The first test keeps the subtraction from wrapping, and comparing with the difference avoids
    // overflow in position + n. With 10 bytes held and position 8, n = 2 passes and n = 3 fails;
    // at position 12 even n = 0 is refused.
    bool canRead(uint32_t n) const { return position <= held() && n <= held() - position; }
    bool read(void* out, uint32_t n)
    {
        if (!canRead(n))
            return false;
        if (n)
            std::memcpy(out, buf.data() + position, n);
        position += n;
        return true;
    }
    // Makes room for n bytes at offset, growing to exactly offset + n because checkSame() compares
    // the capacity too. Bytes between the old end and offset become zero. A refusal changes
    // nothing but the flag; on success the flag tells the caller whether the length may have to
    // rise.
    bool reserve(uint32_t offset, uint32_t n, bool& grown)
    {
        grown = false;
        if (offset > kMax || n > kMax - offset)
            return false;
        if (offset + n > buf.size()) {
            buf.resize(offset + n, 0);
            grown = true;
        }
        return true;
    }
    bool write(const void* bytes, uint32_t n)
    {
        bool grown = false;
        if (!reserve(position, n, grown))
            return false;
        if (n)
            std::memcpy(buf.data() + position, bytes, n);
        position += n;
        // Only growth raises the length. After setLength(4) on a 10-byte buffer, writing 8 bytes
        // at 0 leaves the length at 4. An empty write at position 100 still grows that buffer to
        // 100 and raises the length to 100.
        if (grown)
            length = std::max(length, position);
        return true;
    }
};

// Builds the value by shifts, lowest byte first: 0x34 0x12 gives 0x1234. n must not exceed
// sizeof(U), or the shift would be undefined.
template <class U>
U loadLE(const uint8_t* p, size_t n)
{
    U v = 0;
    for (size_t i = 0; i < n; ++i)
        v = static_cast<U>(v | (U(p[i]) << (8 * i)));
    return v;
}

void checkSame(const QXByteArray& a, const Model& m)
{
    // The recorded length is compared uncut and getLength() cut to the buffer: init(10) then
    // setLength(20) must give 20 and 10.
    FUZZ_CHECK(a.recordedLength() == m.length);
    FUZZ_CHECK(a.getLength() == m.held());
    FUZZ_CHECK(a.getPosition() == m.position);
    FUZZ_CHECK(a.capacity() == m.buf.size());
    // The model's difference is unsigned and wraps when the position is past the held bytes: 4
    // held at position 8 gives 4294967292.
    FUZZ_CHECK(a.bytesAvailable() == m.held() - m.position);
    FUZZ_CHECK(a.getLength() <= a.capacity());
}

// Reads an n-byte little-endian value from both and compares the bits.
template <class T>
void compareRead(QXByteArray& a, Model& m, T (QXByteArray::*read)())
{
    uint8_t raw[8] = {};
    const bool ok = m.read(raw, sizeof(T));
    const T got = (a.*read)();
    using U = std::conditional_t<sizeof(T) <= 4, uint32_t, uint64_t>;
    // Bits are compared because a NaN never equals itself and -0.0 equals 0.0. The zero start
    // matters: only sizeof(T) bytes are copied in, so a two-byte -1 becomes 0xffff, without sign
    // extension.
    U gotBits = 0;
    std::memcpy(&gotBits, &got, sizeof(T));
    // Any nonzero byte must read as true, so a bool cannot be compared with the raw byte: 5 in the
    // buffer gives true. A refused read gives false here and zero below.
    if (sizeof(T) == 1 && std::is_same<T, bool>::value)
        FUZZ_CHECK(got == (ok && raw[0] != 0));
    else
        FUZZ_CHECK(gotBits == (ok ? loadLE<U>(raw, sizeof(T)) : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput)
        return 0;
    Script script(data, size);
    QXByteArray arrays[2];
    Model models[2];

    for (int op = 0; op < kMaxOps && !script.empty(); ++op) {
        const uint8_t code = script.byte();
        const int which = code & 1;
        QXByteArray& a = arrays[which];
        Model& m = models[which];
        QXByteArray& other = arrays[which ^ 1];
        Model& otherModel = models[which ^ 1];
        // The low bit of the code picks the array and the rest picks the operation: 27 is
        // operation 13, a number write, on the second array.
        switch ((code >> 1) % 26) {
        case 0: {  // the rest of the input as the array's content
            const std::string rest = script.rest();
            // init() already makes the full size, so the write fits without growth and the length
            // stands. Since rest() empties the script, this is the last operation of a run.
            FUZZ_CHECK(a.init(static_cast<uint32_t>(rest.size())));
            FUZZ_CHECK(a.writeBuff(rest.data(), static_cast<uint32_t>(rest.size())));
            a.setPosition(0);
            m.buf.assign(rest.begin(), rest.end());
            m.length = static_cast<uint32_t>(rest.size());
            m.position = 0;
            break;
        }
        case 1: {
            const uint32_t n = script.where();
            const bool ok = a.init(n);
            FUZZ_CHECK(ok == (n <= kMax));
            // A refused init does not keep the old content: the array is expected to end up empty,
            // with length and position 0.
            m.buf.assign(ok ? n : 0, 0);
            m.length = ok ? n : 0;
            m.position = 0;
            break;
        }
        case 2:
            a.clear();
            m = Model();
            break;
        case 3: {
            const uint32_t n = script.where();
            // Only the recorded length changes, with no limit; buffer and position stay as they
            // are.
            m.length = n;
            a.setLength(n);
            break;
        }
        case 4: {
            const uint32_t p = script.where();
            a.setPosition(p);
            // Any position is accepted, even past the end. Reads there fail, while a write fills
            // the gap with zeros or fails beyond the ceiling.
            m.position = p;
            break;
        }
        case 5:
            compareRead(a, m, &QXByteArray::readBoolean);
            break;
        case 6:
            compareRead(a, m, &QXByteArray::readByte);
            break;
        case 7:
            compareRead(a, m, &QXByteArray::readUnsignedShort);
            break;
        case 8:
            compareRead(a, m, &QXByteArray::readShort);
            break;
        case 9:
            compareRead(a, m, &QXByteArray::readInt);
            break;
        case 10:
            compareRead(a, m, &QXByteArray::readUnsignedInt);
            break;
        case 11:
            compareRead(a, m, &QXByteArray::readFloat);
            break;
        case 12:
            compareRead(a, m, &QXByteArray::readDouble);
            break;
        case 13: {
            const uint32_t v = script.u32();
            uint8_t raw[8];
            const int kind = script.byte() % 4;
            bool ok = false;
            if (kind == 0) {
                // The expected bytes are cut from the value lowest first, and bits wider than the
                // field are dropped: writeByte of 0x1234 must store 0x34.
                raw[0] = static_cast<uint8_t>(v);
                ok = m.write(raw, 1);
                FUZZ_CHECK(a.writeByte(static_cast<int32_t>(v)) == ok);
            } else if (kind == 1) {
                raw[0] = static_cast<uint8_t>(v);
                raw[1] = static_cast<uint8_t>(v >> 8);
                ok = m.write(raw, 2);
                FUZZ_CHECK(a.writeShort(static_cast<int32_t>(v)) == ok);
            } else if (kind == 2) {
                for (int i = 0; i < 4; ++i)
                    raw[i] = static_cast<uint8_t>(v >> (8 * i));
                ok = m.write(raw, 4);
                FUZZ_CHECK(a.writeInt(static_cast<int32_t>(v)) == ok);
            } else {
                const uint64_t w = (uint64_t(v) << 32) | script.u32();
                double d;
                std::memcpy(&d, &w, 8);
                for (int i = 0; i < 8; ++i)
                    raw[i] = static_cast<uint8_t>(w >> (8 * i));
                ok = m.write(raw, 8);
                FUZZ_CHECK(a.writeDouble(d) == ok);
            }
            break;
        }
        case 14: {
            const uint32_t n = script.where();
            std::string expected;
            if (m.canRead(n)) {
                expected.assign(reinterpret_cast<const char*>(m.buf.data()) + m.position, n);
                m.position += n;
            }
            // A refused read and a read of 0 bytes both give an empty string; the position check
            // after the switch covers the rest.
            FUZZ_CHECK(a.readUTFBytes(n) == expected);
            break;
        }
        case 15: {
            std::string expected;
            if (m.canRead(2)) {
                const uint32_t n = loadLE<uint32_t>(m.buf.data() + m.position, 2);
                // When the body is not all there, the position stays before the prefix, not after
                // it. With 10 held and position 4, a prefix of 5 fails because only 4 bytes follow
                // it.
                if (n <= m.held() - m.position - 2) {
                    expected.assign(reinterpret_cast<const char*>(m.buf.data()) + m.position + 2, n);
                    m.position += 2 + n;
                }
            }
            FUZZ_CHECK(a.readUTF() == expected);
            break;
        }
        case 16: {
            std::string expected;
            if (m.canRead(4)) {
                const uint32_t n = loadLE<uint32_t>(m.buf.data() + m.position, 4);
                // A prefix with its top bit set is refused outright, whatever the array holds.
                if (n <= 0x7fffffffu && n <= m.held() - m.position - 4) {
                    expected.assign(reinterpret_cast<const char*>(m.buf.data()) + m.position + 4, n);
                    m.position += 4 + n;
                }
            }
            FUZZ_CHECK(a.readString() == expected);
            break;
        }
        case 17: {
            std::string expected;
            if (m.position < m.held()) {
                const uint8_t* begin = m.buf.data() + m.position;
                const uint8_t* end = m.buf.data() + m.held();
                const uint8_t* feed = std::find(begin, end, uint8_t('\n'));
                const uint8_t* lineEnd = feed;
                // One carriage return before the feed, or before the end of the data, is dropped.
                // From "ab\r\ncd" the first call gives "ab" and position 4, the next "cd" and
                // position 6. The test against begin keeps it from looking at a byte before the
                // position.
                if (lineEnd > begin && lineEnd[-1] == '\r')
                    --lineEnd;
                expected.assign(reinterpret_cast<const char*>(begin), static_cast<size_t>(lineEnd - begin));
                m.position = feed == end ? m.held() : static_cast<uint32_t>(feed - m.buf.data()) + 1;
            }
            FUZZ_CHECK(a.readLine() == expected);
            break;
        }
        case 18: {
            const std::string text = script.text();
            std::string record(2, '\0');
            record[0] = static_cast<char>(text.size());
            record += text;
            // Prefix and text go to the model as one block, so a write that does not fit must
            // leave neither behind.
            FUZZ_CHECK(a.writeUTF(text) == m.write(record.data(), static_cast<uint32_t>(record.size())));
            break;
        }
        case 19: {
            const std::string text = script.text();
            std::string record(4, '\0');
            record[0] = static_cast<char>(text.size());
            record += text;
            FUZZ_CHECK(a.writeString(text) == m.write(record.data(), static_cast<uint32_t>(record.size())));
            break;
        }
        case 20: {
            const std::string text = script.text();
            FUZZ_CHECK(a.writeUTFBytes(text) == m.write(text.data(), static_cast<uint32_t>(text.size())));
            break;
        }
        case 21:
        case 22: {  // readBytes into the other array or into itself
            const bool self = script.byte() & 1;
            QXByteArray& target = self ? a : other;
            const uint32_t offset = script.where();
            const uint32_t n = script.where();
            bool ok = m.canRead(n);
            // A zero-byte copy succeeds without touching the target, even when offset is past its
            // end.
            if (ok && n > 0) {
                // Copy first: the target may be this array and grow.
                const std::vector<uint8_t> chunk(m.buf.begin() + m.position, m.buf.begin() + m.position + n);
                Model& t = self ? m : otherModel;
                bool grown = false;
                ok = t.reserve(offset, n, grown);
                if (ok) {
                    std::copy(chunk.begin(), chunk.end(), t.buf.begin() + offset);
                    if (grown)
                        t.length = std::max(t.length, offset + n);
                    // Only the source's position moves, and only once the target had room; offset
                    // is absolute and the target's own position plays no part.
                    m.position += n;
                }
            }
            FUZZ_CHECK(a.readBytes(target, offset, n) == ok);
            break;
        }
        case 23:
        case 24: {  // writeBytes from the other array or from itself
            const bool self = script.byte() & 1;
            const QXByteArray& source = self ? a : other;
            const Model& s = self ? m : otherModel;
            const uint32_t offset = script.where();
            const uint32_t n = script.where();
            // Here offset counts from the start of the source, whose position is neither used nor
            // moved unless it is also the target.
            bool ok = offset <= s.held() && n <= s.held() - offset;
            if (ok && n > 0) {
                // The copy is needed when the array writes into itself, since growing the buffer
                // would invalidate a pointer into it.
                const std::vector<uint8_t> chunk(s.buf.begin() + offset, s.buf.begin() + offset + n);
                ok = m.write(chunk.data(), n);
            }
            FUZZ_CHECK(a.writeBytes(source, offset, n) == ok);
            break;
        }
        default: {
            // Not where(): the harness allocates n bytes itself, so the size has to stay under
            // 16384.
            const uint32_t n = script.u16() & 0x3fff;
            std::vector<uint8_t> expected(n, 0);
            std::vector<uint8_t> got(n, 0);
            const bool ok = m.read(expected.data(), n);
            FUZZ_CHECK(a.readBuff(got.data(), n) == ok);
            // After a refused read only the result is checked, not what the output buffer holds.
            if (ok)
                FUZZ_CHECK(got == expected);
            break;
        }
        }
        // Both pairs are checked each time, since readBytes and writeBytes involve the other array
        // and a wrong change there must show at once.
        checkSame(arrays[0], models[0]);
        checkSame(arrays[1], models[1]);
    }
    for (int i = 0; i < 2; ++i) {
        const uint8_t* bytes = arrays[i].data();
        // data() must be null exactly when the buffer is empty. The comparison then covers the
        // whole buffer, including zero-filled gaps and bytes past the length that no read could
        // reach.
        FUZZ_CHECK((bytes == nullptr) == models[i].buf.empty());
        if (bytes)
            FUZZ_CHECK(std::equal(models[i].buf.begin(), models[i].buf.end(), bytes));
    }
    return 0;
}
