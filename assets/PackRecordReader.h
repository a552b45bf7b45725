#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Walks the records of a pack ([u32 name length][name][u32 data length][data],
// a zero name length standing alone) without trusting a single length: every
// field is checked against the bytes that are really there.
class PackRecordReader {
public:
    // Records one reader walks, and bytes of one record's name. Every record
    // is a file the asset queue registers, asks for and keeps a name of in a
    // few tables: records of a name and no data (9 bytes each) would make a
    // 256 MB pack into 28 million of them. Names are paths.
    static constexpr uint32_t kMaxRecords = 65536;
    static constexpr uint32_t kMaxNameBytes = 1024;

    struct Record {
        std::string name;       // empty for a bare zero-length record
        size_t dataOffset = 0;  // where the compressed bytes start
        uint32_t dataLength = 0;
    };

    enum class Result { Record, End, Corrupt };

    PackRecordReader(const uint8_t* data, size_t size, size_t offset = 0);

    // Reads the record at the current offset and moves past it. After Corrupt
    // the reader stays where the bad record began and keeps answering Corrupt.
    Result next(Record& record);

    size_t offset() const { return mOffset; }
    // The bound a record passed when the reader answered Corrupt for it;
    // empty for a length that runs past the bytes there are (plain damage).
    const std::string& why() const { return mWhy; }

    // Walks every record from the start; true when all of them fit.
    static bool validate(const uint8_t* data, size_t size);

private:
    bool readU32(size_t at, uint32_t& value) const;

    const uint8_t* mData;
    size_t mSize;
    size_t mOffset;
    Result fail(std::string why);

    bool mCorrupt = false;
    uint32_t mRecords = 0;
    std::string mWhy;
};
