/*
 * Builds the layout PackRecordReader walks, one record per add(), by appending to a single growing
 * byte vector.
 */
#include "assets/PackWriter.h"

#include "core/ZlibInflate.h"

void PackWriter::appendU32(uint32_t value)
{
    // Low byte first, matching readU32(): 258 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        mBytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

bool PackWriter::add(const std::string& name, const uint8_t* contents, size_t size)
{
    std::vector<uint8_t> compressed;
    // Compressing before any append leaves mBytes unchanged when deflate fails.
    if (!ZlibInflate::deflate(contents, size, compressed))
        return false;
    appendU32(static_cast<uint32_t>(name.size()));
    mBytes.insert(mBytes.end(), name.begin(), name.end());
    appendU32(static_cast<uint32_t>(compressed.size()));
    mBytes.insert(mBytes.end(), compressed.begin(), compressed.end());
    return true;
}

bool PackWriter::add(const std::string& name, const std::string& contents)
{
    return add(name, reinterpret_cast<const uint8_t*>(contents.data()), contents.size());
}
