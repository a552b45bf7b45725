#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Builds pack bytes record by record; used by the qxpack tool and by tests.
class PackWriter {
public:
    // Compresses contents and appends the record; false when zlib fails.
    bool add(const std::string& name, const uint8_t* contents, size_t size);
    bool add(const std::string& name, const std::string& contents);

    // Appends bytes as they are, for writing damaged packs on purpose.
    void appendRaw(const std::vector<uint8_t>& bytes) { mBytes.insert(mBytes.end(), bytes.begin(), bytes.end()); }
    void appendU32(uint32_t value);

    const std::vector<uint8_t>& bytes() const { return mBytes; }

private:
    std::vector<uint8_t> mBytes;
};
