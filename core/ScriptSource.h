// An open script: either a file on disk or an entry of the script store.
#pragma once

#include <cstdio>
#include <string>

#include "core/ScriptStore.h"

class ScriptSource {
public:
    static constexpr int kBlockSize = 512;

    // Pack mode looks in the store first and falls back to the disk; otherwise
    // the disk wins and the store only serves paths that are not on disk.
    // Returns null when the script is in neither place.
    static ScriptSource* open(const std::string& path);
    ~ScriptSource();

    ScriptSource(const ScriptSource&) = delete;
    ScriptSource& operator=(const ScriptSource&) = delete;

    // Next byte (0..255) or -1 at the end of the data.
    int getc();
    // Puts the last byte read back; only ever called right after getc.
    void ungetc(int c);
    // Up to kBlockSize bytes; returns the count (0 at the end).
    int read(char* buffer);
    bool atEnd() const;
    bool hasError() const;
    bool isFile() const { return mFile != nullptr; }
    // Back to the start, in binary mode for a file. False when that fails.
    bool reopenBinary(const std::string& path);

private:
    ScriptSource(FILE* file, const ScriptData* data) : mFile(file), mData(data) {}

    FILE* mFile = nullptr;
    const ScriptData* mData = nullptr;
    int mPosition = 0;
};
