/*
 * Checks the pack format from both ends: packs are built in memory, walked record by record, and
 * their data inflated and compared with what went in. The reader works on a plain byte range and
 * hands out names, offsets and lengths, so inflating a record is a separate step that a caller
 * does on the pack's own bytes. Damaged packs and damaged zlib streams must end in a reported
 * failure. The remaining tests cover how a record name becomes a full name and how a whole pack is
 * wrapped as a script pack and unwrapped again.
 */
#include "tests/assets/AssetsTestSupport.h"

#include "assets/PackEntryName.h"
#include "assets/PackRecordReader.h"
#include "assets/PackWriter.h"
#include "assets/ScriptPackWrap.h"
#include "core/ZlibInflate.h"

#include <zlib.h>

namespace {

// Generous for the fixtures; the engine passes the platform's cap.
constexpr size_t kCap = size_t(64) << 20;

// Reads until the first result that is not a record and leaves that result in last, so a caller
// can tell a clean end from damage. Records read before the damage are still returned.
std::vector<PackRecordReader::Record> readAll(const std::vector<uint8_t>& bytes, PackRecordReader::Result& last)
{
    std::vector<PackRecordReader::Record> records;
    PackRecordReader reader(bytes.data(), bytes.size());
    PackRecordReader::Record record;
    while ((last = reader.next(record)) == PackRecordReader::Result::Record)
        records.push_back(record);
    return records;
}

}  // namespace

TEST(PackFormat, WriterRecordsReadBackAndInflate)
{
    PackWriter writer;
    ASSERT_TRUE(writer.add("a.txt", "alpha"));
    writer.appendU32(0);  // a bare zero-length record carries no data length
    ASSERT_TRUE(writer.add("sub/b.bin", std::string(5000, 'b')));

    PackRecordReader::Result last;
    auto records = readAll(writer.bytes(), last);
    EXPECT_EQ(last, PackRecordReader::Result::End);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].name, "a.txt");
    EXPECT_EQ(records[1].name, "");
    EXPECT_EQ(records[1].dataLength, 0u);
    EXPECT_EQ(records[2].name, "sub/b.bin");

    std::vector<uint8_t> out;
    // dataOffset counts from the start of the pack, not from the record, so it is added to the
    // pack's first byte.
    ASSERT_TRUE(ZlibInflate::inflate(writer.bytes().data() + records[2].dataOffset, records[2].dataLength, out, kCap));
    EXPECT_EQ(std::string(out.begin(), out.end()), std::string(5000, 'b'));
}

// Every length in a pack comes from the data: none may lead a read past the
// end, loop for ever or wrap around.
TEST(PackFormat, CorruptRecordsAreReportedNotRead)
{
    PackWriter good;
    good.add("a.txt", "alpha");
    const std::vector<uint8_t> base = good.bytes();

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // The record is a 4-byte name length, 5 name bytes, a 4-byte data length, then the data. The
    // cuts therefore fall inside each part in turn: 2 in the name length, 6 in the name, 12 in the
    // data length, and the last one byte short of the data's end.
    for (size_t cut : {size_t(2), size_t(6), size_t(12), base.size() - 1})
        cases.push_back({"truncated", std::vector<uint8_t>(base.begin(), base.begin() + std::ptrdiff_t(cut))});
    cases.push_back({"negative name length", {0xff, 0xff, 0xff, 0xff, 'a'}});
    cases.push_back({"name past end", {0x10, 0, 0, 0, 'a', 'b'}});
    cases.push_back({"negative data length", {1, 0, 0, 0, 'a', 0xfe, 0xff, 0xff, 0xff, 1, 2}});
    // The length bytes are little-endian, so this is 0x7fffffff. Added to the offset 9 where the
    // data would begin, it overflows a signed 32-bit sum, and a bounds check made that way would
    // pass.
    cases.push_back({"data length wraps", {1, 0, 0, 0, 'a', 0xff, 0xff, 0xff, 0x7f}});
    PackWriter tailDamage;
    tailDamage.add("a.txt", "alpha");
    tailDamage.appendU32(3);
    cases.push_back({"good record then truncated one", tailDamage.bytes()});

    for (const Case& c : cases) {
        PackRecordReader::Result last;
        readAll(c.bytes, last);
        EXPECT_EQ(last, PackRecordReader::Result::Corrupt) << c.what;
        EXPECT_FALSE(PackRecordReader::validate(c.bytes.data(), c.bytes.size())) << c.what;
    }
    // The undamaged pack must pass, or a validate that refused everything would satisfy the loop
    // above.
    EXPECT_TRUE(PackRecordReader::validate(base.data(), base.size()));
}

// Record names are keys, taken as they are written: only a name that does
// not begin with "/" is put after the pack's folder.
TEST(PackFormat, EntryNamesAreKeysUnderThePacksFolderUnlessAbsolute)
{
    struct Case {
        std::string name;
        std::string full;
    };
    // Backslashes, drive letters and ".." stay as written. The name with a zero byte is built with
    // its length, 3, because a plain literal would end at "a".
    const Case cases[] = {
        {"a.png", "http://h/packs/a.png"},
        {"sub/dir/a.png", "http://h/packs/sub/dir/a.png"},
        {"/img/a.png", "/img/a.png"},
        {"/", "/"},
        {"img\\logo.png", "http://h/packs/img\\logo.png"},
        {"C:/win.ini", "http://h/packs/C:/win.ini"},
        {"../up.png", "http://h/packs/../up.png"},
        {std::string("a\0b", 3), "http://h/packs/" + std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackEntryName::resolve("http://h/packs/", c.name), c.full) << c.name;
    EXPECT_EQ(PackEntryName::resolve("", "a.png"), "a.png");
}

TEST(PackFormat, InflateRefusesDamageAndBombs)
{
    std::string text(100000, 'z');
    std::vector<uint8_t> packed;
    ASSERT_TRUE(ZlibInflate::deflate(reinterpret_cast<const uint8_t*>(text.data()), text.size(), packed));
    std::vector<uint8_t> out;

    ASSERT_TRUE(ZlibInflate::inflate(packed.data(), packed.size(), out, kCap));
    EXPECT_EQ(out.size(), text.size());

    // A zlib stream ends in a 4-byte checksum, so cutting 3 bytes damages only that: the stream
    // must be complete, not merely yield all its text.
    EXPECT_FALSE(ZlibInflate::inflate(packed.data(), packed.size() - 3, out, kCap)) << "truncated stream";
    // out still held the 100000 bytes of the successful call, so a failure has to clear it.
    EXPECT_TRUE(out.empty());
    std::vector<uint8_t> garbage = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(ZlibInflate::inflate(garbage.data(), garbage.size(), out, kCap)) << "not zlib";
    std::vector<uint8_t> trailing = packed;
    trailing.push_back(0);
    EXPECT_FALSE(ZlibInflate::inflate(trailing.data(), trailing.size(), out, kCap)) << "bytes after the stream";
    EXPECT_FALSE(ZlibInflate::inflate(packed.data(), packed.size(), out, 50000)) << "over the output cap";
}

TEST(PackFormat, ScriptPackWrappingRoundTrips)
{
    PackWriter writer;
    writer.add("main.lua", "print('hi')");
    std::vector<uint8_t> wrapped;
    ASSERT_TRUE(ScriptPackWrap::wrap(writer.bytes(), wrapped));
    EXPECT_NE(wrapped, writer.bytes());
    std::vector<uint8_t> unwrapped;
    ASSERT_TRUE(ScriptPackWrap::unwrap(wrapped.data(), wrapped.size(), unwrapped, kCap));
    EXPECT_EQ(unwrapped, writer.bytes());
    // The substitution is its own inverse, so one function serves both directions. The counter is
    // an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(ScriptPackWrap::substitute(ScriptPackWrap::substitute(uint8_t(b))), b);

    // Unwrapped without the substitution, the bytes are not a zlib stream.
    std::vector<uint8_t> plain;
    EXPECT_FALSE(ZlibInflate::inflate(wrapped.data(), wrapped.size(), plain, kCap));

    QXByteArray bytes;
    bytes.init(uint32_t(wrapped.size()));
    std::copy(wrapped.begin(), wrapped.end(), bytes.data());
    // A position other than 0 shows that descrambling takes the buffer from its start, wherever it
    // was last read, and rewinds it.
    bytes.setPosition(7);
    ASSERT_TRUE(QXAssets::descramblePack(bytes));
    EXPECT_EQ(bytes.getPosition(), 0u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.getLength()), writer.bytes());

    QXByteArray junk;
    junk.init(4);
    // A refused buffer keeps its length.
    EXPECT_FALSE(QXAssets::descramblePack(junk));
    EXPECT_EQ(junk.getLength(), 4u);
}
