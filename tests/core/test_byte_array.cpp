/*
 * Tests QXByteArray, a growable little-endian byte buffer whose reads and writes share one
 * position. Two tables drive the parameterised suites: one pairs writes with their exact bytes and
 * a read-back check, the other pairs data that is too short with reads that must come back zero or
 * empty. Because the position is shared, a test rewinds it before reading what it wrote. The plain
 * tests then pin down line splitting, growth, recorded against usable length, and copying between
 * arrays, and a seeded random run checks that the usable length never exceeds the capacity.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/QXByteArray.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies getLength() bytes, not capacity(), so a comparison also catches a wrong length. A new or
// cleared array has a null data() and gives an empty vector.
Bytes contents(const QXByteArray& bytes)
{
    const uint8_t* data = bytes.data();
    return data ? Bytes(data, data + bytes.getLength()) : Bytes();
}

void load(QXByteArray& bytes, const Bytes& raw)
{
    // init gives the array its full length and puts the position at 0, so the bytes can be copied
    // straight through data() without moving the position.
    bytes.init(static_cast<uint32_t>(raw.size()));
    // memcpy must not be handed null pointers even for zero bytes, and both sides may be null when
    // raw is empty.
    if (!raw.empty())
        std::memcpy(bytes.data(), raw.data(), raw.size());
}

struct WriteCase {
    const char* label;
    std::function<void(QXByteArray&)> write;
    // Also sets the size of the first buffer in the test, so it has to list exactly the bytes that
    // write produces.
    Bytes expected;
    // Runs from position 0 and must consume every expected byte, since the test checks where it
    // ends. It is called twice, on two different arrays.
    std::function<void(QXByteArray&)> checkRead;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.label;
}

// Bytes are listed lowest first. 70000 is 0x11170, so writeShort keeps the low 16 bits, 0x1170,
// stored as 70 11 and read back as 4464. writeUTF puts a 16-bit byte count in front of the text
// and writeString a 32-bit one, which is how "h\0i" keeps its inner zero.
const WriteCase kWrites[] = {
    {"int -2",
     [](QXByteArray& b) { b.writeInt(-2); },
     {0xFE, 0xFF, 0xFF, 0xFF},
     [](QXByteArray& b) {
         // The same four bytes are 2^32 - 2 unsigned and -2 signed. The rewind in between is
         // needed because the first read moved the position to the end.
         EXPECT_EQ(b.readUnsignedInt(), 4294967294u);
         b.setPosition(0);
         EXPECT_EQ(b.readInt(), -2);
     }},
    {"short 70000",
     [](QXByteArray& b) { b.writeShort(70000); },
     {0x70, 0x11},
     [](QXByteArray& b) { EXPECT_EQ(b.readUnsignedShort(), 4464); }},
    {"short -2",
     [](QXByteArray& b) { b.writeShort(-2); },
     {0xFE, 0xFF},
     [](QXByteArray& b) {
         EXPECT_EQ(b.readShort(), -2);
         b.setPosition(0);
         EXPECT_EQ(b.readUnsignedShort(), 65534);
     }},
    {"byte -1",
     [](QXByteArray& b) { b.writeByte(-1); },
     {0xFF},
     [](QXByteArray& b) {
         EXPECT_EQ(b.readUnsignedByte(), 255);
         b.setPosition(0);
         EXPECT_EQ(b.readByte(), -1);
     }},
    {"boolean",
     [](QXByteArray& b) {
         b.writeBoolean(true);
         b.writeBoolean(false);
     },
     {0x01, 0x00},
     [](QXByteArray& b) {
         EXPECT_TRUE(b.readBoolean());
         EXPECT_FALSE(b.readBoolean());
     }},
    {"int 3000000000 wraps",
     [](QXByteArray& b) { b.writeInt(static_cast<int32_t>(0x80000000u)); },
     {0x00, 0x00, 0x00, 0x80},
     [](QXByteArray& b) { EXPECT_EQ(b.readInt(), INT32_MIN); }},
    {"unsigned int 3000000000",
     [](QXByteArray& b) { b.writeUnsignedInt(3000000000u); },
     {0x00, 0x5E, 0xD0, 0xB2},
     [](QXByteArray& b) { EXPECT_EQ(b.readUnsignedInt(), 3000000000u); }},
    {"float 0.1",
     [](QXByteArray& b) { b.writeFloat(0.1f); },
     {0xCD, 0xCC, 0xCC, 0x3D},
     [](QXByteArray& b) { EXPECT_EQ(static_cast<double>(b.readFloat()), 0.10000000149011612); }},
    {"double 1.5",
     [](QXByteArray& b) { b.writeDouble(1.5); },
     {0, 0, 0, 0, 0, 0, 0xF8, 0x3F},
     [](QXByteArray& b) { EXPECT_EQ(b.readDouble(), 1.5); }},
    {"utf abc",
     [](QXByteArray& b) { b.writeUTF("abc"); },
     {0x03, 0x00, 0x61, 0x62, 0x63},
     [](QXByteArray& b) { EXPECT_EQ(b.readUTF(), "abc"); }},
    {"utf empty",
     [](QXByteArray& b) { b.writeUTF(""); },
     {0x00, 0x00},
     [](QXByteArray& b) { EXPECT_EQ(b.readUTF(), ""); }},
    {"string32 hi",
     [](QXByteArray& b) { b.writeString(std::string("h\0i", 3)); },
     {0x03, 0x00, 0x00, 0x00, 0x68, 0x00, 0x69},
     [](QXByteArray& b) { EXPECT_EQ(b.readString(), std::string("h\0i", 3)); }},
    {"utf bytes",
     [](QXByteArray& b) {
         b.writeUTFBytes("hi");
         b.writeMultiByte("yo", "gb2312");
     },
     {0x68, 0x69, 0x79, 0x6F},
     [](QXByteArray& b) {
         // Neither write stores a count, so the reader must supply it. The pairs are crossed on
         // purpose: what writeUTFBytes wrote is read by readMultiByte and the other way round,
         // which works for this ASCII text.
         EXPECT_EQ(b.readMultiByte(2, "utf-8"), "hi");
         EXPECT_EQ(b.readUTFBytes(2), "yo");
     }},
    {"buff",
     [](QXByteArray& b) { b.writeBuff("a\0b", 3); },
     {0x61, 0x00, 0x62},
     [](QXByteArray& b) {
         char out[3] = {};
         EXPECT_TRUE(b.readBuff(out, 3));
         EXPECT_EQ(std::memcmp(out, "a\0b", 3), 0);
     }},
};

}  // namespace

class ByteArrayRoundTrip : public testing::TestWithParam<WriteCase> {};

// Each value written into a buffer sized for it, then into an array that
// has to grow, then read back from the start.
TEST_P(ByteArrayRoundTrip, WritesLittleEndianAndReadsBack)
{
    const WriteCase& c = GetParam();
    QXByteArray sized;
    sized.init(static_cast<uint32_t>(c.expected.size()));
    c.write(sized);
    EXPECT_EQ(contents(sized), c.expected);
    EXPECT_EQ(sized.getPosition(), c.expected.size());
    // init had already set this length, so a write that added its own size on top would show up
    // here as twice the value.
    EXPECT_EQ(sized.getLength(), c.expected.size());
    sized.setPosition(0);
    c.checkRead(sized);
    EXPECT_EQ(sized.getPosition(), c.expected.size());

    // Starts with no buffer at all, so the write itself has to allocate. Any spare capacity gained
    // by growing must stay out of getLength(), or contents would return extra bytes.
    QXByteArray grown;
    c.write(grown);
    EXPECT_EQ(contents(grown), c.expected);
    grown.setPosition(0);
    c.checkRead(grown);
}

INSTANTIATE_TEST_SUITE_P(Types, ByteArrayRoundTrip, testing::ValuesIn(kWrites),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                             std::string name = info.param.label;
                             // GoogleTest does not accept spaces or punctuation in parameter
                             // names, so "short -2" becomes "short__2". Names must also be unique,
                             // so two labels may not differ in punctuation alone.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

struct ShortReadCase {
    const char* label;
    Bytes data;
    uint32_t position;
    // Returns true when each read it tries gives zero, false or empty. Reads chained in one case
    // all start from the same place, because a refused read does not move the position.
    std::function<bool(QXByteArray&)> readGivesNothing;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ShortReadCase& c, std::ostream* os)
{
    *os << c.label;
}

// The string cases carry counts that the data cannot satisfy: 05 00 promises five bytes where two
// follow, and 00 00 00 40 promises 2^30 where one follows. FF FF FF FF is -1 if taken as signed.
// In the float case four bytes exist, but starting at 1 leaves only three.
const ShortReadCase kShortReads[] = {
    {"byte at end", {1}, 1, [](QXByteArray& b) { return b.readByte() == 0 && !b.readBoolean(); }},
    {"short over end", {1}, 0, [](QXByteArray& b) { return b.readShort() == 0 && b.readUnsignedShort() == 0; }},
    {"int over end", {1, 2, 3}, 0, [](QXByteArray& b) { return b.readInt() == 0 && b.readUnsignedInt() == 0; }},
    {"float over end", {1, 2, 3, 4}, 1, [](QXByteArray& b) { return b.readFloat() == 0.0f; }},
    {"double over end", {1, 2, 3, 4, 5, 6, 7}, 0, [](QXByteArray& b) { return b.readDouble() == 0.0; }},
    {"empty array", {}, 0, [](QXByteArray& b) { return b.readUnsignedByte() == 0 && b.readUTF().empty(); }},
    {"position past length", {1, 2, 3, 4}, 10, [](QXByteArray& b) { return b.readByte() == 0; }},
    {"utf count over end", {0x05, 0x00, 0x61, 0x62}, 0, [](QXByteArray& b) { return b.readUTF().empty(); }},
    {"utf prefix cut", {0x05}, 0, [](QXByteArray& b) { return b.readUTF().empty(); }},
    {"string32 negative", {0xFF, 0xFF, 0xFF, 0xFF, 0x61}, 0, [](QXByteArray& b) { return b.readString().empty(); }},
    {"string32 oversize", {0x00, 0x00, 0x00, 0x40, 0x61}, 0, [](QXByteArray& b) { return b.readString().empty(); }},
    {"utf bytes over end", {0x61, 0x62}, 1, [](QXByteArray& b) { return b.readUTFBytes(2).empty(); }},
    {"buff over end",
     {0x61, 0x62},
     0,
     [](QXByteArray& b) {
         // Zeroed first, so that out[0] still being 0 shows that the two available bytes were not
         // copied before the refusal.
         char out[4] = {};
         return !b.readBuff(out, 4) && out[0] == 0;
     }},
    {"bytes over end",
     {0x61, 0x62},
     0,
     [](QXByteArray& b) {
         QXByteArray target;
         return !b.readBytes(target, 0, 3) && target.getLength() == 0;
     }},
};

class ByteArrayShortRead : public testing::TestWithParam<ShortReadCase> {};

TEST_P(ByteArrayShortRead, GivesZeroOrEmptyAndKeepsThePosition)
{
    const ShortReadCase& c = GetParam();
    QXByteArray bytes;
    load(bytes, c.data);
    // Has to come after load, because init resets the position.
    bytes.setPosition(c.position);
    EXPECT_TRUE(c.readGivesNothing(bytes));
    // For the counted strings this means that a refused read also gives back the count it had
    // already looked at.
    EXPECT_EQ(bytes.getPosition(), c.position);
    EXPECT_EQ(contents(bytes), c.data);
}

INSTANTIATE_TEST_SUITE_P(Bounds, ByteArrayShortRead, testing::ValuesIn(kShortReads),
                         [](const testing::TestParamInfo<ShortReadCase>& info) {
                             std::string name = info.param.label;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(ByteArray, NewArrayIsEmpty)
{
    QXByteArray bytes;
    EXPECT_EQ(bytes.getLength(), 0u);
    EXPECT_EQ(bytes.getPosition(), 0u);
    EXPECT_EQ(bytes.data(), nullptr);
    EXPECT_EQ(bytes.getResUrl(), "");
    EXPECT_EQ(bytes.endian, QXByteArray::ENDIAN_LITTLE);
}

TEST(ByteArray, ReadLineSplitsOnLineFeedsAndDropsOneCarriageReturn)
{
    // A carriage return is dropped only at the end of a line or of the data, so "a\rb" keeps its
    // own. Each list ends with one call made at the end of the data, which gives "" and stays put.
    // An empty result therefore does not tell a blank line from the end; the position does.
    const struct {
        Bytes data;
        std::vector<std::string> lines;
        uint32_t endPosition;
    } cases[] = {
        {{'a', '\r', '\n', 'b', '\n', 'c'}, {"a", "b", "c", ""}, 6},
        {{'x', '\r'}, {"x", ""}, 2},
        {{'\n'}, {"", ""}, 1},
        {{'a', '\r', 'b', '\n'}, {"a\rb", ""}, 4},
        {{'\r', '\n'}, {"", ""}, 2},
        {{}, {""}, 0},
    };
    for (const auto& c : cases) {
        QXByteArray bytes;
        load(bytes, c.data);
        for (const std::string& line : c.lines)
            EXPECT_EQ(bytes.readLine(), line);
        EXPECT_EQ(bytes.getPosition(), c.endPosition);
    }
}

TEST(ByteArray, ReadUTFBytesKeepsZeroBytes)
{
    QXByteArray bytes;
    load(bytes, {0x41, 0x00, 0x42});
    // The explicit length 3 matters: built from the bare literal, the expected string would stop
    // at the zero byte.
    EXPECT_EQ(bytes.readUTFBytes(3), std::string("A\0B", 3));
    EXPECT_EQ(bytes.getPosition(), 3u);
}

TEST(ByteArray, LongUTFCountIsUnsigned)
{
    // 40000 is above 32767, so a count read back as a signed 16-bit value would be -25536. The
    // length of 40002 is the text plus its two count bytes.
    const std::string text(40000, 'q');
    QXByteArray bytes;
    ASSERT_TRUE(bytes.writeUTF(text));
    EXPECT_EQ(bytes.getLength(), 40002u);
    bytes.setPosition(0);
    EXPECT_EQ(bytes.readUTF(), text);
}

TEST(ByteArray, UTFTooLongForItsCountIsRefused)
{
    QXByteArray bytes;
    bytes.init(4);
    // A 16-bit count ends at 65535. The refusal has to come before anything is written or grown,
    // so position, length and capacity all keep their values from init.
    EXPECT_FALSE(bytes.writeUTF(std::string(70000, 'z')));
    EXPECT_EQ(bytes.getPosition(), 0u);
    EXPECT_EQ(bytes.getLength(), 4u);
    EXPECT_EQ(bytes.capacity(), 4u);
}

TEST(ByteArray, InitDiscardsDataAndClearKeepsTheUrl)
{
    QXByteArray bytes;
    bytes.setResUrl("http://127.0.0.1/a.bin");
    // Moves the position and length to 4, so that the checks after init prove a real reset.
    bytes.writeInt(7);
    bytes.init(16);
    EXPECT_EQ(bytes.getLength(), 16u);
    EXPECT_EQ(bytes.getPosition(), 0u);
    bytes.clear();
    EXPECT_EQ(bytes.getLength(), 0u);
    EXPECT_EQ(bytes.data(), nullptr);
    EXPECT_EQ(bytes.getResUrl(), "http://127.0.0.1/a.bin");
}

TEST(ByteArray, WritesInsideTheSizedBufferKeepTheLength)
{
    QXByteArray bytes;
    bytes.init(8);
    bytes.setLength(2);
    bytes.writeInt(1);
    // The write ended at position 4, past the length of 2, yet the length stays. Only a write that
    // runs past the capacity extends it, so code that shortens the length and then writes must set
    // the length again itself.
    EXPECT_EQ(bytes.getLength(), 2u);
    EXPECT_EQ(bytes.capacity(), 8u);
}

TEST(ByteArray, WritesPastTheBufferGrowItAndExtendTheLength)
{
    QXByteArray bytes;
    bytes.init(2);
    // Starts past the two-byte buffer. Growing must fill the skipped bytes 0 to 3 with zeros, and
    // the short then takes bytes 4 and 5, which makes the length 6.
    bytes.setPosition(4);
    ASSERT_TRUE(bytes.writeShort(0x1234));
    EXPECT_EQ(contents(bytes), (Bytes{0, 0, 0, 0, 0x34, 0x12}));
    for (int i = 0; i < 100; ++i)
        bytes.writeInt(i);
    // 6 bytes plus 100 ints of 4 bytes. The last int, 99, therefore starts at 402.
    EXPECT_EQ(bytes.getLength(), 406u);
    bytes.setPosition(402);
    EXPECT_EQ(bytes.readInt(), 99);
}

// setLength records the length and nothing else: no allocation, however
// large, and values past 2^31 - 1 kept. Readers of data() still see only the
// bytes the buffer holds.
TEST(ByteArray, SetLengthRecordsTheLengthWithoutTouchingTheBuffer)
{
    QXByteArray bytes;
    bytes.init(8);
    bytes.writeDouble(2.0);
    for (uint32_t length : {100u, 400000000u, 0x80000000u, 0xFFFFFFFFu}) {
        bytes.setLength(length);
        EXPECT_EQ(bytes.recordedLength(), length);
        EXPECT_EQ(bytes.capacity(), 8u);
        // getLength() gives the smaller of the recorded length and the capacity, here 8 for every
        // value tried.
        EXPECT_EQ(bytes.getLength(), 8u);
    }
    bytes.setLength(100);
    bytes.setPosition(6);
    // Bytes 6 to 9 are asked for, but only 8 are held, even though the recorded length of 100
    // would allow it.
    EXPECT_EQ(bytes.readInt(), 0);
    EXPECT_EQ(bytes.getPosition(), 6u) << "a read past the bytes held moved the position";
    // 2.0 is stored as seven zero bytes and then 0x40, so the last two bytes are 00 40. With no
    // line feed among them, readLine takes everything up to the end.
    EXPECT_EQ(bytes.readLine(), std::string("\0\x40", 2));
    EXPECT_EQ(bytes.getPosition(), 8u);
    bytes.setPosition(0);
    EXPECT_EQ(bytes.readDouble(), 2.0);
    bytes.setLength(4);
    EXPECT_EQ(bytes.getLength(), 4u);
    bytes.setPosition(0);
    EXPECT_EQ(bytes.readDouble(), 0.0) << "a read past a shortened length";
}

TEST(ByteArray, BytesAvailableWrapsLikeAnUnsignedCount)
{
    QXByteArray bytes;
    bytes.init(8);
    bytes.setPosition(10);
    // 8 - 10 wraps to 2^32 - 2, so a result above zero does not prove that there is anything left
    // to read.
    EXPECT_EQ(bytes.bytesAvailable(), 4294967294u);
    bytes.setPosition(3);
    EXPECT_EQ(bytes.bytesAvailable(), 5u);
}

TEST(ByteArray, HugePositionRefusesWritesInsteadOfAllocating)
{
    QXByteArray bytes;
    bytes.setPosition(0xFFFFFFFEu);
    // In 32 bits 0xFFFFFFFE + 4 wraps to 2, which would look like a tiny buffer. The end of the
    // write must be worked out without that wrap.
    EXPECT_FALSE(bytes.writeInt(1));
    EXPECT_EQ(bytes.getPosition(), 0xFFFFFFFEu);
    EXPECT_EQ(bytes.capacity(), 0u);
}

TEST(ByteArray, CopiesBetweenArrays)
{
    QXByteArray source;
    load(source, {1, 2, 3, 4, 5});
    source.setPosition(1);
    QXByteArray target;
    target.init(4);
    // The offset 1 applies to the target, while the source is read from its own position, also 1.
    // Only the source's position moves.
    EXPECT_TRUE(source.readBytes(target, 1, 3));
    EXPECT_EQ(contents(target), (Bytes{0, 2, 3, 4}));
    EXPECT_EQ(target.getPosition(), 0u);
    EXPECT_EQ(source.getPosition(), 4u);

    EXPECT_TRUE(source.readBytes(target, 0, 0));  // nothing to copy
    EXPECT_EQ(source.getPosition(), 4u);

    QXByteArray sink;
    // Here the offset 3 applies to the source, whose position is neither used nor moved; the bytes
    // go in at the sink's position.
    EXPECT_TRUE(sink.writeBytes(source, 3, 2));
    EXPECT_EQ(contents(sink), (Bytes{4, 5}));
    EXPECT_FALSE(sink.writeBytes(source, 4, 2));  // past the source's data
    EXPECT_EQ(sink.getPosition(), 2u);
    // Growing may move the buffer, so a source pointer taken before the growth would dangle when
    // an array is copied onto itself.
    EXPECT_TRUE(sink.writeBytes(sink, 0, 2));  // from itself, growing
    EXPECT_EQ(contents(sink), (Bytes{4, 5, 4, 5}));
    EXPECT_TRUE(sink.writeBytes(source, 0, 0));
    EXPECT_EQ(sink.getPosition(), 4u);
}

TEST(ByteArray, DestroyFreesAHeapArray)
{
    // Must come from new, since destroy frees the object itself. The pointer is dead afterwards.
    auto* bytes = new QXByteArray();
    bytes->writeUTF("gone");
    bytes->destroy();  // LeakSanitizer reports a leak otherwise
}

// Arbitrary sequences of positions, lengths and accesses never touch memory
// outside the buffer (AddressSanitizer watches), and the length that readers
// of data() take stays inside the buffer.
TEST(ByteArray, RandomAccessSequencesStayInsideTheBuffer)
{
    // The fixed seed makes a failing sequence repeatable with the same standard library; the
    // distribution may differ between libraries.
    std::mt19937 random(20261214);
    // The bound is included, so pick(13) gives 0 to 13, and 13 falls to the default case, which
    // clears the array.
    auto pick = [&](uint32_t bound) { return std::uniform_int_distribution<uint32_t>(0, bound)(random); };
    QXByteArray bytes;
    QXByteArray other;
    other.init(16);
    for (int step = 0; step < 20000; ++step) {
        switch (pick(13)) {
        case 0:
            // Positions and lengths go up to 300 while init allocates at most 64, so many steps
            // start outside the buffer.
            bytes.setPosition(pick(300));
            break;
        case 1:
            bytes.setLength(pick(300));
            break;
        case 2:
            bytes.init(pick(64));
            break;
        case 3:
            // Random bytes written here can later be read as string counts, which gives readUTF
            // and readString lengths that the data does not back.
            bytes.writeInt(static_cast<int32_t>(random()));
            break;
        case 4:
            bytes.writeDouble(1.25);
            break;
        case 5:
            bytes.writeUTF(std::string(pick(40), 'u'));
            break;
        case 6:
            bytes.readDouble();
            break;
        case 7:
            bytes.readUTF();
            break;
        case 8:
            bytes.readString();
            break;
        case 9:
            bytes.readLine();
            break;
        case 10:
            // Offsets and counts up to 32 overrun the 16 bytes of the other array, so both growth
            // and refusal are exercised.
            bytes.readBytes(other, pick(32), pick(32));
            break;
        case 11:
            bytes.writeBytes(other, pick(20), pick(20));
            break;
        case 12:
            bytes.readUTFBytes(pick(50));
            break;
        default:
            bytes.clear();
            break;
        }
        // Checked after each step, so the run stops at the first operation that breaks the rule.
        ASSERT_LE(bytes.getLength(), bytes.capacity());
        ASSERT_LE(other.getLength(), other.capacity());
    }
}
