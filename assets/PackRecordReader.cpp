/*
 * Steps through pack bytes that stay the caller's and must outlive the reader, copying out names
 * but giving data only as offset and length. next() advances a local position and commits it once
 * both lengths fit, while fail() latches the state that later calls answer with. validate() runs
 * that same loop from offset 0 until End or Corrupt.
 */
#include "assets/PackRecordReader.h"

#include <utility>

PackRecordReader::PackRecordReader(const uint8_t* data, size_t size, size_t offset)
    : mData(data), mSize(data ? size : 0), mOffset(offset)
{
}

bool PackRecordReader::readU32(size_t at, uint32_t& value) const
{
    // Subtracting after the first test cannot wrap, whereas at + 4 could: with mSize 10, at 7
    // leaves 3 and fails.
    if (at > mSize || mSize - at < 4)
        return false;
    value = uint32_t(mData[at]) | uint32_t(mData[at + 1]) << 8 | uint32_t(mData[at + 2]) << 16 |
            uint32_t(mData[at + 3]) << 24;
    return true;
}

PackRecordReader::Result PackRecordReader::next(Record& record)
{
    if (mCorrupt)
        return Result::Corrupt;
    if (mOffset >= mSize)
        return Result::End;

    // Tested after End, so a pack of exactly kMaxRecords records still ends normally.
    if (mRecords == kMaxRecords)
        return fail("more than " + std::to_string(kMaxRecords) + " records");
    // Lengths are signed in the format; anything at or above 2^31 is a negative
    // length and, like any length running past the end, marks the pack corrupt.
    uint32_t nameLength = 0;
    size_t at = mOffset;
    if (!readU32(at, nameLength) || nameLength > INT32_MAX || mSize - (at + 4) < nameLength)
        return fail(std::string());
    if (nameLength > kMaxNameBytes)
        return fail("a record's name of " + std::to_string(nameLength) + " bytes, past " +
                    std::to_string(kMaxNameBytes));
    at += 4;
    // The name is overwritten before the data length is checked, so record holds a whole result
    // only after Result::Record.
    record.name.assign(reinterpret_cast<const char*>(mData + at), nameLength);
    at += nameLength;
    record.dataOffset = at;
    record.dataLength = 0;
    if (nameLength != 0) {
        uint32_t dataLength = 0;
        if (!readU32(at, dataLength) || dataLength > INT32_MAX || mSize - (at + 4) < dataLength)
            return fail(std::string());
        at += 4;
        record.dataOffset = at;
        record.dataLength = dataLength;
        at += dataLength;
    }
    mOffset = at;
    ++mRecords;
    return Result::Record;
}

PackRecordReader::Result PackRecordReader::fail(std::string why)
{
    mCorrupt = true;
    mWhy = std::move(why);
    return Result::Corrupt;
}

bool PackRecordReader::validate(const uint8_t* data, size_t size)
{
    PackRecordReader reader(data, size);
    Record record;
    for (;;) {
        Result r = reader.next(record);
        if (r == Result::End)
            return true;
        if (r == Result::Corrupt)
            return false;
    }
}
