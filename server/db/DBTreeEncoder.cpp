#include "server/db/DBTreeEncoder.h"

#include "server/db/DBDeflateChunk.h"
#include "server/db/DBEncoder.h"
#include "server/db/DBJson.h"
#include "server/db/DBJsonWriter.h"
#include "server/db/DBValue.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace {

// A run of the text: `before`, then either one member of the root (key and
// value, when `whole`) or elements [first, last) of a collection, then
// `after`.
struct Part {
    std::string before;
    std::string_view key;
    bool whole = false;
    const DBValue* value = nullptr;
    size_t first = 0;
    size_t last = 0;
    std::string after;
};

struct Outcome {
    DBDeflateChunk chunk;
    bool written = false;
    std::exception_ptr error;
};

// Collections of fewer documents stay one part: a thread and a zlib stream
// of their own would cost more than they save.
constexpr size_t kMinDocumentsPerPart = 256;
// Enough parts per thread that one slow part does not keep the others idle.
constexpr size_t kPartsPerCollection = 32;

std::vector<Part> splitTree(const DBValue& root)
{
    std::vector<Part> parts(1);
    parts.back().before.assign(kDBJsonFormatLine);
    parts.back().before += '{';
    bool firstMember = true;
    for (const auto& [key, value] : root.members()) {
        std::string separator = firstMember ? "" : ",";
        firstMember = false;
        const size_t count = value.elements().size();
        if (value.type() != DBValue::Array || count < 2 * kMinDocumentsPerPart) {
            Part part;
            part.before = std::move(separator);
            part.key = key;
            part.whole = true;
            part.value = &value;
            parts.push_back(std::move(part));
            continue;
        }
        const size_t step = std::max(kMinDocumentsPerPart, (count + kPartsPerCollection - 1) / kPartsPerCollection);
        for (size_t first = 0; first < count; first += step) {
            Part part;
            part.value = &value;
            part.first = first;
            part.last = std::min(count, first + step);
            if (first == 0) {
                part.before = std::move(separator);
                DBJsonWriter(part.before).writeString(key);
                part.before += ":[";
            }
            if (part.last == count)
                part.after = "]";
            parts.push_back(std::move(part));
        }
    }
    parts.back().after += '}';
    return parts;
}

// The text of one part, false when it goes past the depth limit.
bool writePart(const Part& part, std::string& text)
{
    text = part.before;
    DBJsonWriter writer(text);
    if (part.whole) {
        // A member of the root sits at depth 2.
        if (!writer.writeAt(*part.value, &part.key, 2))
            return false;
    } else if (part.value) {
        const DBValue::Elements& elements = part.value->elements();
        for (size_t i = part.first; i < part.last; ++i) {
            if (i > 0)
                text += ',';
            if (!writer.writeAt(elements[i], nullptr, 3))
                return false;
        }
    }
    text += part.after;
    return true;
}

void encodePart(const Part& part, Outcome& outcome)
{
    std::string text;
    if (!writePart(part, text))
        return;
    std::vector<uint8_t> bytes(text.begin(), text.end());
    std::string().swap(text);
    outcome.chunk = DBDeflateChunk::compress(std::move(bytes), false);
    outcome.written = true;
}

}  // namespace

unsigned DBTreeEncoder::threadsFor(size_t parts, unsigned maxThreads)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(
        std::max<size_t>(1, std::min<size_t>({parts, cores, std::min(maxThreads, kMaxThreads)})));
}

DBTreeEncoder::Result DBTreeEncoder::encode(const DBValue& root, unsigned maxThreads)
{
    const std::vector<Part> parts = splitTree(root);
    std::vector<Outcome> outcomes(parts.size());

    // Each part's outcome is written by the one thread that took its index
    // and read here only after every helper has been joined.
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next.fetch_add(1, std::memory_order_relaxed); i < parts.size();
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            try {
                encodePart(parts[i], outcomes[i]);
            } catch (...) {
                outcomes[i].error = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    const size_t cutParts = static_cast<size_t>(
        std::count_if(parts.begin() + 1, parts.end(), [](const Part& part) { return !part.whole; }));
    const unsigned threads = threadsFor(cutParts, maxThreads);
    // Room first, so a thread once started always has its place to be joined.
    helpers.reserve(threads);
    try {
        for (unsigned t = 1; t < threads; ++t)
            helpers.emplace_back(work);
    } catch (const std::exception&) {
        // No thread to spare: the ones started and the caller do it all.
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();

    Result result;
    DBEncoder encoder;
    for (Outcome& outcome : outcomes) {
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        if (!outcome.written) {
            result.tooDeep = true;
            return result;
        }
        encoder.appendCompressed(outcome.chunk);
        outcome.chunk = DBDeflateChunk();
    }
    result.textSize = encoder.textSize();
    result.bytes = encoder.finish();
    return result;
}
