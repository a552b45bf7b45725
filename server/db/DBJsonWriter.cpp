#include "server/db/DBJsonWriter.h"

#include "server/db/DBJsonSink.h"
#include "server/db/DBValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// The values of a container lie in one block, but what they hold (the
// members of an object, the elements of an array, long text) lies wherever
// the allocator put it. Asking for the blocks of a value a couple of
// siblings ahead overlaps those cache misses with the writing of this one.
void prefetchBlocks(const DBValue& node)
{
    if (node.type() == DBValue::Object && !node.members().empty())
        __builtin_prefetch(&*node.members().begin());
    else if (node.type() == DBValue::Array && !node.elements().empty())
        __builtin_prefetch(node.elements().data());
    else if (node.type() == DBValue::String)
        __builtin_prefetch(node.text().data());
}

}  // namespace

void DBJsonWriter::flush()
{
    mOut.append(mBuffer, mLength);
    mLength = 0;
}

void DBJsonWriter::writeString(std::string_view text)
{
    putString(text);
    flush();
}

void DBJsonWriter::writeNumber(double v)
{
    putNumber(v);
    flush();
}

void DBJsonWriter::putString(std::string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    // Every byte may become six ("\u001f"); longer text than the buffer
    // holds goes out in slices that each fit.
    constexpr size_t kSlice = (kBufferSize - 2) / 6;
    room(2 + std::min(text.size(), kSlice) * 6);
    put('"');
    const char* s = text.data();
    const size_t size = text.size();
    size_t runStart = 0;
    auto putRun = [&](size_t end) {
        while (runStart < end) {
            const size_t n = std::min(end - runStart, kBufferSize - mLength - 1);
            if (n == 0) {
                flush();
                continue;
            }
            std::memcpy(mBuffer + mLength, s + runStart, n);
            mLength += n;
            runStart += n;
        }
    };
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        putRun(i);
        runStart = i + 1;
        room(6 + 1);
        put('\\');
        switch (c) {
        case '"':
            put('"');
            break;
        case '\\':
            put('\\');
            break;
        case '\n':
            put('n');
            break;
        case '\r':
            put('r');
            break;
        case '\t':
            put('t');
            break;
        case '\b':
            put('b');
            break;
        case '\f':
            put('f');
            break;
        default:
            put('u');
            put('0');
            put('0');
            put(kHex[c >> 4]);
            put(kHex[c & 15]);
            break;
        }
    }
    putRun(size);
    room(1);
    put('"');
}

void DBJsonWriter::putNumber(double v)
{
    // 32 bytes hold the longest shortest-round-trip form of a double
    // ("-2.2250738585072014e-308" is 24 characters).
    room(32);
    if (std::isnan(v)) {
        std::memcpy(mBuffer + mLength, "NaN", 3);
        mLength += 3;
        return;
    }
    if (std::isinf(v)) {
        const char* word = v < 0 ? "-Infinity" : "Infinity";
        const size_t n = v < 0 ? 9 : 8;
        std::memcpy(mBuffer + mLength, word, n);
        mLength += n;
        return;
    }
    auto result = std::to_chars(mBuffer + mLength, mBuffer + mLength + 32, v);
    mLength = static_cast<size_t>(result.ptr - mBuffer);
}

void DBJsonWriter::passToSink()
{
    // Large enough that the sink's own cost per block does not count.
    constexpr size_t kBlock = 64 * 1024;
    if (mSink && mOut.size() + mLength >= kBlock) {
        flush();
        mSink->take(mOut);
    }
}

void DBJsonWriter::newLine(int depth)
{
    if (!mPretty)
        return;
    const size_t indent = static_cast<size_t>(depth) * 2;
    room(1 + indent);
    put('\n');
    std::memset(mBuffer + mLength, ' ', indent);
    mLength += indent;
}

bool DBJsonWriter::write(const DBValue& value, const std::string_view* key)
{
    return writeAt(value, key, 1);
}

bool DBJsonWriter::writeAt(const DBValue& value, const std::string_view* key, int depth)
{
    const bool ok = write(value, key, depth);
    flush();
    return ok;
}

bool DBJsonWriter::write(const DBValue& value, const std::string_view* key, int depth)
{
    const DBValue::Type type = value.type();
    const bool container = type == DBValue::Object || type == DBValue::Array;
    if (container && depth > kDBMaxDepth)
        return false;
    if (key) {
        putString(*key);
        room(2);
        put(':');
        if (mPretty)
            put(' ');
    }
    switch (type) {
    case DBValue::Object: {
        room(1);
        put('{');
        const DBMemberList& members = value.members();
        const auto end = members.end();
        for (auto it = members.begin(); it != end; ++it) {
            const auto& [k, member] = *it;
            if (end - it > 2)
                prefetchBlocks((it + 2)->second);
            if (it != members.begin()) {
                room(1);
                put(',');
            }
            newLine(depth);
            const std::string_view key = k;
            if (!write(member, &key, depth + 1))
                return false;
            passToSink();
        }
        if (!members.empty())
            newLine(depth - 1);
        room(1);
        put('}');
        return true;
    }
    case DBValue::Array: {
        room(1);
        put('[');
        const DBValue::Elements& elements = value.elements();
        const size_t count = elements.size();
        for (size_t i = 0; i < count; ++i) {
            if (i + 2 < count)
                prefetchBlocks(elements[i + 2]);
            if (i > 0) {
                room(1);
                put(',');
            }
            newLine(depth);
            if (!write(elements[i], nullptr, depth + 1))
                return false;
            passToSink();
        }
        if (count > 0)
            newLine(depth - 1);
        room(1);
        put(']');
        return true;
    }
    case DBValue::Number:
        putNumber(value.number());
        return true;
    case DBValue::String:
        putString(value.text());
        return true;
    case DBValue::Boolean:
        room(5);
        std::memcpy(mBuffer + mLength, value.flag() ? "true" : "false", value.flag() ? 4 : 5);
        mLength += value.flag() ? 4 : 5;
        return true;
    default:
        room(4);
        std::memcpy(mBuffer + mLength, "null", 4);
        mLength += 4;
        return true;
    }
}
