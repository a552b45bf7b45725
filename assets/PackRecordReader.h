#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Walks the records of a pack ([u32 name length][name][u32 data length][data],
// a zero name length standing alone) without trusting a single length: every
// field is checked against the bytes that are really there.
class PackRecordReader {
public:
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

    // Walks every record from the start; true when all of them fit.
    static bool validate(const uint8_t* data, size_t size);

private:
    bool readU32(size_t at, uint32_t& value) const;

    const uint8_t* mData;
    size_t mSize;
    size_t mOffset;
    bool mCorrupt = false;
};
