#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DBValue;

// Encodes a whole database tree into file bytes: the text writeJsonDocument
// gives, encoded as DBCodec::encode encodes it. The text is cut at document
// boundaries of the large collections, and the parts are written and
// compressed on up to kMaxThreads threads (the caller among them) while the
// caller waits, so a save blocks its loop for a fraction of the time one
// thread would take. The tree must not change until encode returns; nothing
// of it is kept afterwards.
class DBTreeEncoder {
public:
    static constexpr unsigned kMaxThreads = 4;

    struct Result {
        std::vector<uint8_t> bytes;
        size_t textSize = 0;
        // The tree is deeper than kDBMaxDepth; bytes is empty.
        bool tooDeep = false;
    };

    // Throws what a part's writing or compressing threw (out of memory, a
    // zlib failure), on the caller's thread, once every part is done. A
    // background job that should leave the other cores alone passes
    // maxThreads 1.
    static Result encode(const DBValue& root, unsigned maxThreads = kMaxThreads);

    // The threads a tree whose large collections were cut into `parts`
    // parts is spread over (1: the caller alone). Members kept whole do not
    // count: a store of many small collections is written by the caller,
    // with no thread started and joined for every change.
    static unsigned threadsFor(size_t parts, unsigned maxThreads = kMaxThreads);
};
