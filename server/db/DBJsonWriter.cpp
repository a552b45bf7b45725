#include "server/db/DBJsonWriter.h"

#include "server/db/DBJsonSink.h"
#include "server/db/DBValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The top bit of every byte of the word that a JSON string cannot hold as it
// is: a control character, the quote or the backslash. The lowest flagged
// byte is exact; bytes above it may be flagged by a borrow, which does not
// matter, as only the lowest is used.
uint64_t escapeMask(uint64_t word)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    const uint64_t control = (word - kOnes * 0x20) & ~word;
    const uint64_t quote = word ^ (kOnes * '"');
    const uint64_t backslash = word ^ (kOnes * '\\');
    return (control | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash)) & kHighs;
}

#if defined(__SSE2__)
// The same for sixteen bytes: bit i set when byte i needs an escape.
unsigned escapeMask16(__m128i block)
{
    const __m128i lastControl = _mm_set1_epi8(0x1f);
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(block, lastControl), lastControl);
    const __m128i quote = _mm_cmpeq_epi8(block, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))));
}
#endif

// The escape of a byte that needs one, at out; answers the end.
char* putEscape(char* out, unsigned char c)
{
    static const char kHex[] = "0123456789abcdef";
    *out++ = '\\';
    switch (c) {
    case '"':
        *out++ = '"';
        break;
    case '\\':
        *out++ = '\\';
        break;
    case '\n':
        *out++ = 'n';
        break;
    case '\r':
        *out++ = 'r';
        break;
    case '\t':
        *out++ = 't';
        break;
    case '\b':
        *out++ = 'b';
        break;
    case '\f':
        *out++ = 'f';
        break;
    default:
        *out++ = 'u';
        *out++ = '0';
        *out++ = '0';
        *out++ = kHex[c >> 4];
        *out++ = kHex[c & 15];
        break;
    }
    return out;
}

bool isContainer(const DBValue& value)
{
    return value.type() == DBValue::Object || value.type() == DBValue::Array;
}

}  // namespace

void DBJsonWriter::flush()
{
    mOut.append(mBuffer, mLength);
    mLength = 0;
}

inline void DBJsonWriter::putString(std::string_view text, size_t after, bool inlineText)
{
#if defined(__SSE2__)
    // Short text held inline (most keys and values) in one or two blocks,
    // here without a call: the bytes past its end are copied too and then
    // overwritten. Text with something to escape goes the general way.
    const size_t size = text.size();
    if (inlineText && size <= DBText::kInline && mLength + 32 + after <= kBufferSize) {
        const char* s = text.data();
        char* out = mBuffer + mLength;
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1), block);
        uint64_t rest = 0;
        std::memcpy(&rest, s + 16, 8);
        std::memcpy(out + 17, &rest, 8);
        const unsigned first = size < 16 ? (1u << size) - 1 : 0xffffu;
        const uint64_t second = size <= 16 ? 0 : (uint64_t(1) << (8 * (size - 16))) - 1;
        if ((escapeMask16(block) & first) == 0 && (escapeMask(rest) & second & 0x8080808080808080ull) == 0) {
            out[0] = '"';
            out[size + 1] = '"';
            mLength += size + 2;
            return;
        }
    }
#else
    (void)inlineText;
#endif
    putEscapedString(text, after);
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

void DBJsonWriter::putEscapedString(std::string_view text, size_t after)
{
    const size_t size = text.size();
    if (size > kShortString) {
        putLongString(text);
        room(after);
        return;
    }
    // Room for the worst case (every byte six characters), what the caller
    // puts after it, and the slack of one block: blocks are stored whole past
    // the point reached and then overwritten.
    room(2 + size * 6 + 24 + after);
    char* out = mBuffer + mLength;
    *out++ = '"';
    const char* s = text.data();
    size_t i = 0;
    // Sixteen bytes, then a word, at a time while no byte in them needs an
    // escape: most text has none, and this costs a few operations per block.
#if defined(__SSE2__)
    while (i + 16 <= size) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
        const unsigned mask = escapeMask16(block);
        if (mask == 0) {
            i += 16;
            out += 16;
            continue;
        }
        const size_t clean = static_cast<size_t>(__builtin_ctz(mask));
        out = putEscape(out + clean, static_cast<unsigned char>(s[i + clean]));
        i += clean + 1;
    }
#endif
    while (i + 8 <= size) {
        uint64_t word = 0;
        std::memcpy(&word, s + i, 8);
        std::memcpy(out, &word, 8);
        const uint64_t mask = escapeMask(word);
        if (mask == 0) {
            i += 8;
            out += 8;
            continue;
        }
        const size_t clean = static_cast<size_t>(__builtin_ctzll(mask)) >> 3;
        out = putEscape(out + clean, static_cast<unsigned char>(s[i + clean]));
        i += clean + 1;
    }
    for (; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            *out++ = static_cast<char>(c);
        else
            out = putEscape(out, c);
    }
    *out++ = '"';
    mLength = static_cast<size_t>(out - mBuffer);
}

void DBJsonWriter::putLongString(std::string_view text)
{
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
        mLength = static_cast<size_t>(putEscape(mBuffer + mLength, c) - mBuffer);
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
    // Whole numbers below 2^53 whose last digit is not 0 are written with
    // every digit in the shortest form (the neighbouring doubles are at most
    // 1 apart), and plain digits are shorter than the exponent form: the
    // integer conversion gives the same text for much less work. Others
    // (zero with its sign, trailing zeros, fractions) take the general way.
    constexpr double kExact = 9007199254740992.0;
    if (v > -kExact && v < kExact) {
        const int64_t whole = static_cast<int64_t>(v);
        if (static_cast<double>(whole) == v && whole % 10 != 0) {
            auto result = std::to_chars(mBuffer + mLength, mBuffer + mLength + 32, whole);
            mLength = static_cast<size_t>(result.ptr - mBuffer);
            return;
        }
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
    if (key)
        putKey(*key);
    return writeValue(value, depth);
}

void DBJsonWriter::putKey(std::string_view key, bool inlineText)
{
    putString(key, 2, inlineText);
    put(':');
    if (mPretty)
        put(' ');
}

bool DBJsonWriter::writeValue(const DBValue& value, int depth)
{
    switch (value.type()) {
    case DBValue::Object:
        return writeObject(value, depth);
    case DBValue::Array:
        return writeArray(value, depth);
    default:
        putScalar(value);
        return true;
    }
}

bool DBJsonWriter::writeObject(const DBValue& object, int depth)
{
    if (depth > kDBMaxDepth)
        return false;
    room(1);
    put('{');
    const DBMemberList& members = object.members();
    const auto begin = members.begin();
    const auto end = members.end();
    for (auto it = begin; it != end; ++it) {
        if (end - it > 2)
            prefetchBlocks((it + 2)->second);
        if (it != begin) {
            room(1);
            put(',');
        }
        newLine(depth);
        putKey(it->first.view(), it->first.isInline());
        // Scalars, most members, are written here rather than a call away.
        const DBValue& member = it->second;
        if (isContainer(member)) {
            if (!writeValue(member, depth + 1))
                return false;
        } else {
            putScalar(member);
        }
        passToSink();
    }
    if (begin != end)
        newLine(depth - 1);
    room(1);
    put('}');
    return true;
}

bool DBJsonWriter::writeArray(const DBValue& array, int depth)
{
    if (depth > kDBMaxDepth)
        return false;
    room(1);
    put('[');
    const DBValue::Elements& elements = array.elements();
    const size_t count = elements.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + 2 < count)
            prefetchBlocks(elements[i + 2]);
        if (i > 0) {
            room(1);
            put(',');
        }
        newLine(depth);
        const DBValue& element = elements[i];
        if (isContainer(element)) {
            if (!writeValue(element, depth + 1))
                return false;
        } else {
            putScalar(element);
        }
        passToSink();
    }
    if (count > 0)
        newLine(depth - 1);
    room(1);
    put(']');
    return true;
}

void DBJsonWriter::putScalar(const DBValue& value)
{
    switch (value.type()) {
    case DBValue::Number:
        putNumber(value.number());
        return;
    case DBValue::String:
        putString(value.text(), 0, value.textIsInline());
        return;
    case DBValue::Boolean:
        room(5);
        std::memcpy(mBuffer + mLength, value.flag() ? "true" : "false", value.flag() ? 4 : 5);
        mLength += value.flag() ? 4 : 5;
        return;
    default:
        room(4);
        std::memcpy(mBuffer + mLength, "null", 4);
        mLength += 4;
        return;
    }
}
