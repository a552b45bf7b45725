#pragma once

#include <cstdint>
#include <string>
#include <vector>

// File operations of the database store, on POSIX calls so that every
// failure (including the ones a buffered stream hides until close) is seen.
class DBFile {
public:
    enum class ReadStatus { Ok, Missing, Failed };

    // A file larger than maxBytes fails unread.
    static ReadStatus readAll(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                              size_t maxBytes = SIZE_MAX);

    // Writes the bytes to `tempPath`, flushes them to the disk, renames the
    // file over `path` (which stays untouched until then) and syncs the
    // folder so the rename itself survives a power loss. On failure the
    // temporary file is removed and `path` keeps its old content.
    static bool replace(const std::string& path, const std::string& tempPath, const std::vector<uint8_t>& bytes,
                        std::string& error);
};
