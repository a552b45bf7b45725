#include "server/db/DBJsonWriter.h"

#include "server/db/DBJsonSink.h"
#include "server/db/DBValue.h"

#include <charconv>
#include <cmath>

namespace {

// Nodes lie wherever the allocator put them, so walking a tree is a chain
// of cache misses. Asking for a node a few siblings ahead, and for the blocks
// of one a little nearer (whose node was asked for earlier), overlaps those
// misses with the writing of this one.
void prefetchNode(const DBValue* node)
{
    __builtin_prefetch(node);
    __builtin_prefetch(reinterpret_cast<const char*>(node) + 64);
}

void prefetchBlocks(const DBValue& node)
{
    if (node.type == DBValue::Object && !node.members.empty())
        __builtin_prefetch(&*node.members.begin());
    else if (node.type == DBValue::Array && !node.elements.empty())
        __builtin_prefetch(node.elements.data());
    else if (node.type == DBValue::String)
        __builtin_prefetch(node.text.data());
}

}  // namespace

void DBJsonWriter::writeString(const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    mOut += '"';
    size_t runStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        mOut.append(text, runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '"':
            mOut += "\\\"";
            break;
        case '\\':
            mOut += "\\\\";
            break;
        case '\n':
            mOut += "\\n";
            break;
        case '\r':
            mOut += "\\r";
            break;
        case '\t':
            mOut += "\\t";
            break;
        case '\b':
            mOut += "\\b";
            break;
        case '\f':
            mOut += "\\f";
            break;
        default:
            mOut += "\\u00";
            mOut += kHex[c >> 4];
            mOut += kHex[c & 15];
            break;
        }
    }
    mOut.append(text, runStart, std::string::npos);
    mOut += '"';
}

void DBJsonWriter::writeNumber(double v)
{
    if (std::isnan(v)) {
        mOut += "NaN";
        return;
    }
    if (std::isinf(v)) {
        mOut += v < 0 ? "-Infinity" : "Infinity";
        return;
    }
    // 32 bytes hold the longest shortest-round-trip form of a double
    // ("-2.2250738585072014e-308" is 24 characters).
    char buf[32];
    auto result = std::to_chars(buf, buf + sizeof buf, v);
    mOut.append(buf, result.ptr);
}

void DBJsonWriter::passToSink()
{
    // Large enough that the sink's own cost per block does not count.
    constexpr size_t kBlock = 64 * 1024;
    if (mSink && mOut.size() >= kBlock)
        mSink->take(mOut);
}

void DBJsonWriter::newLine(int depth)
{
    if (!mPretty)
        return;
    mOut += '\n';
    mOut.append(static_cast<size_t>(depth) * 2, ' ');
}

bool DBJsonWriter::write(const DBValue& value, const std::string* key, int depth)
{
    const bool container = value.type == DBValue::Object || value.type == DBValue::Array;
    if (container && depth > kDBMaxDepth)
        return false;
    if (key) {
        writeString(*key);
        mOut += mPretty ? ": " : ":";
    }
    switch (value.type) {
    case DBValue::Object: {
        mOut += '{';
        bool first = true;
        const auto end = value.members.end();
        for (auto it = value.members.begin(); it != end; ++it) {
            const auto& [k, member] = *it;
            if (end - it > 4)
                prefetchNode((it + 4)->second.get());
            if (end - it > 2)
                prefetchBlocks(*(it + 2)->second);
            if (!first)
                mOut += ',';
            first = false;
            newLine(depth);
            if (!write(*member, &k, depth + 1))
                return false;
            passToSink();
        }
        if (!value.members.empty())
            newLine(depth - 1);
        mOut += '}';
        return true;
    }
    case DBValue::Array: {
        mOut += '[';
        bool first = true;
        const size_t count = value.elements.size();
        for (size_t i = 0; i < count; ++i) {
            const auto& element = value.elements[i];
            if (i + 4 < count)
                prefetchNode(value.elements[i + 4].get());
            if (i + 2 < count)
                prefetchBlocks(*value.elements[i + 2]);
            if (!first)
                mOut += ',';
            first = false;
            newLine(depth);
            if (!write(*element, nullptr, depth + 1))
                return false;
            passToSink();
        }
        if (!value.elements.empty())
            newLine(depth - 1);
        mOut += ']';
        return true;
    }
    case DBValue::Number:
        writeNumber(value.number);
        return true;
    case DBValue::String:
        writeString(value.text);
        return true;
    case DBValue::Boolean:
        mOut += value.flag ? "true" : "false";
        return true;
    default:
        mOut += "null";
        return true;
    }
}
