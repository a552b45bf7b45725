/*
 * Reads JSON text into a value tree by recursive descent, one character position moving forward
 * through the source. Entries of open objects and arrays gather on two stacks shared by all
 * nesting levels, and each container takes its own entries in one go when it closes. Strings are
 * passed on as views, either into the source or into one scratch buffer, so they must be stored
 * before the next string is read. Memory is charged to the budget before it is taken, and the
 * first failure ends the reading.
 */
#include "server/db/DBJsonReader.h"

#include "server/db/DBFootprint.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <iterator>
#include <limits>
#include <tuple>
#include <utility>

namespace {

// Serves unquoted keys as well as words such as true. Bytes from 0x80 up pass as they are, so a
// key in UTF-8 needs no quotes and is not decoded.
bool isBareWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// The characters a number literal may hold (a check per character, where
// strchr would be a call per character).
bool isNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Where the first quote or backslash at or after `pos` lies (the size of the
// text when there is none), looked for sixteen bytes at a time: the text of
// strings is most of what a document holds.
size_t stringEnd(std::string_view text, size_t pos)
{
    const char* data = text.data();
    const size_t size = text.size();
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // Sixteen bytes are loaded only while that many remain, so nothing past the text is read; the
    // plain loop below handles the last 15 or fewer.
    for (; pos + 16 <= size; pos += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        // Bit i of the mask stands for the byte at pos + i, so the lowest set bit is the first
        // match: a mask of binary 100100 gives pos + 2. The zero test must come first, as
        // __builtin_ctz is undefined for 0.
        if (mask != 0)
            return pos + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    while (pos < size && data[pos] != '"' && data[pos] != '\\')
        ++pos;
    return pos;
}

// Each branch puts the length mark in the first byte and six bits in each byte after it. 0x20AC
// takes the third branch and gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

DBJsonReader::DBJsonReader(std::string_view text, DBLoadBudget* budget) : mText(text), mBudget(budget)
{
    // Room for the containers of an ordinary document from the start, so
    // the stacks do not grow step by step while it is read.
    const size_t members = 64;
    const size_t elements = 256;
    // When the budget refuses even this, charge() has set mError and parseDocument() answers null
    // without reading.
    if (charge(DBFootprint::members(members) + DBFootprint::elements(elements))) {
        mStackCharge = DBFootprint::members(members) + DBFootprint::elements(elements);
        mMemberStack.reserve(members);
        mElementStack.reserve(elements);
    }
}

DBJsonReader::~DBJsonReader()
{
    // Only the charge for the stacks goes back, since they die with the reader; what was charged
    // for the tree stays with the budget.
    if (mBudget)
        mBudget->give(mStackCharge);
}

// Without a budget everything is granted. On refusal the message is already set, so callers just
// return false and need not call fail().
bool DBJsonReader::charge(size_t bytes)
{
    if (!mBudget || mBudget->take(bytes))
        return true;
    mError = "the database is larger than its load budget (" + std::to_string(mBudget->limit() >> 20) +
             " MiB for its tree) at offset " + std::to_string(mPos);
    return false;
}

// Makes sure one more entry fits without the vector growing by itself, which would go uncharged.
// It must be called before each push, and it may move the entries, so references into the stack do
// not outlive it. A full stack of 64 entries grows to 128.
template <typename Stack>
bool DBJsonReader::roomOn(Stack& stack)
{
    if (stack.size() < stack.capacity())
        return true;
    // Doubled by hand, so the charge is the block the stack really takes;
    // the old block goes once the entries have moved.
    const size_t entry = sizeof(typename Stack::value_type);
    const size_t oldBlock = DBFootprint::block(stack.capacity() * entry);
    const size_t capacity = std::max<size_t>(16, stack.capacity() * 2);
    const size_t newBlock = DBFootprint::block(capacity * entry);
    // The new block is charged while the old one still counts, because both exist while reserve()
    // moves the entries.
    if (!charge(newBlock))
        return false;
    stack.reserve(capacity);
    if (mBudget) {
        mBudget->give(oldBlock);
        mStackCharge += newBlock - oldBlock;
    }
    return true;
}

// Keeps the earliest message, which is the one nearest the cause, and returns false so that
// callers can return its result directly.
bool DBJsonReader::fail(const char* what)
{
    if (mError.empty())
        mError = std::string(what) + " at offset " + std::to_string(mPos);
    return false;
}

void DBJsonReader::skipSpace()
{
    // Text the database writes has no white space: the first test, one
    // comparison, settles nearly every call.
    while (mPos < mText.size()) {
        const unsigned char c = static_cast<unsigned char>(mText[mPos]);
        if (c > ' ' || (c != ' ' && c != '\t' && c != '\r' && c != '\n'))
            break;
        ++mPos;
    }
}

DBValue::Ptr DBJsonReader::parseDocument()
{
    if (!mError.empty())
        return nullptr;
    skipSpace();
    if (mPos >= mText.size() || mText[mPos] != '{') {
        fail("expected '{'");
        return nullptr;
    }
    auto root = DBValue::makeObject();
    if (!parseObject(*root, 1))
        return nullptr;
    skipSpace();
    // A document must fill the whole text: anything but white space behind the closing brace is an
    // error, not ignored.
    if (mPos != mText.size()) {
        fail("unexpected text after the document");
        return nullptr;
    }
    return root;
}

// Expects mPos on the opening quote and leaves it behind the closing one. A string with an escape
// goes to parseEscapedString(), with mPos on the first backslash, so the part already scanned is
// copied and not searched again.
inline bool DBJsonReader::parseString(std::string_view& text)
{
    // Most strings hold no escape: they are a view into the source.
    const size_t first = mPos + 1;
    const size_t end = stringEnd(mText, first);
    if (end < mText.size() && mText[end] == '"') {
        text = std::string_view(mText.data() + first, end - first);
        mPos = end + 1;
        mViewInSource = true;
        return true;
    }
    mPos = end;
    return parseEscapedString(first, text);
}

bool DBJsonReader::parseValue(int depth, DBValue& out)
{
    skipSpace();
    if (mPos >= mText.size())
        return fail("unexpected end of text");
    const char c = mText[mPos];
    if (c == '{' || c == '[') {
        // The root is read at depth 1 and each container inside at one more, so the deepest one
        // allowed is at level kDBMaxDepth. This bounds the recursion as well as the tree.
        if (depth >= kDBMaxDepth)
            return fail("nesting too deep");
        out = DBValue(c == '{' ? DBValue::Object : DBValue::Array);
        return c == '{' ? parseObject(out, depth + 1) : parseArray(out, depth + 1);
    }
    if (c == '"') {
        std::string_view text;
        if (!parseString(text) || !charge(DBFootprint::text(text)))
            return false;
        // The text must be stored before anything else is parsed: the view may lie in mScratch,
        // and mViewInSource describes only the string or word read last.
        if (paddedInSource(text))
            out.setString(text, DBText::Padded());
        else
            out.setString(text);
        return true;
    }
    if (c == '-' || (c >= '0' && c <= '9'))
        return parseNumber(out);
    // Infinity and NaN are accepted beyond standard JSON; -Infinity begins with a minus and is
    // handled by parseNumber().
    std::string_view word;
    if (!parseBareWord(word))
        return false;
    if (word == "true" || word == "false")
        out.setBoolean(word == "true");
    else if (word == "null")
        out = DBValue();
    else if (word == "Infinity")
        out.setNumber(std::numeric_limits<double>::infinity());
    else if (word == "NaN")
        out.setNumber(std::numeric_limits<double>::quiet_NaN());
    else
        return fail("unknown word");
    return true;
}

size_t DBJsonReader::quickNumber(size_t pos, double& value, bool& exact) const
{
    // Up to 15 digits and a power of ten up to 22 are both exact doubles,
    // so one multiplication or division rounds once, to the same double the
    // general conversion gives (exact). Other well-formed numbers answer
    // their end for the general conversion; anything else answers 0.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const size_t size = mText.size();
    const char* text = mText.data();
    // The caller has checked that `pos` is inside the text and on a minus sign or a digit, so it
    // is read here without a bounds test.
    const bool negative = text[pos] == '-';
    if (negative)
        ++pos;
    uint64_t mantissa = 0;
    int digits = 0;
    int scale = 0;
    // Reads a run of digits into one integer and lets `scale` count those behind the point: 12.50
    // gives mantissa 1250 and scale -2, thus 1250 / 100 = 12.5. The mantissa stops growing after
    // 16 digits, so it cannot overflow.
    auto readDigits = [&](bool fraction) {
        const size_t start = pos;
        for (; pos < size && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
            // Beyond 15 digits only the count matters: the general way reads
            // the number.
            if (digits < 16)
                mantissa = mantissa * 10 + static_cast<uint64_t>(text[pos] - '0');
            ++digits;
            scale -= fraction ? 1 : 0;
        }
        return pos - start;
    };
    if (readDigits(false) == 0)
        return 0;
    if (pos < size && text[pos] == '.') {
        ++pos;
        if (readDigits(true) == 0)
            return 0;
    }
    if (pos < size && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        const bool down = pos < size && text[pos] == '-';
        if (pos < size && (text[pos] == '-' || text[pos] == '+'))
            ++pos;
        int exponent = 0;
        const size_t start = pos;
        // At most three exponent digits are taken. A fourth stays unread and makes the check after
        // the exponent answer 0, which sends the literal to the general conversion.
        while (pos < size && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3)
            exponent = exponent * 10 + (text[pos++] - '0');
        if (pos == start)
            return 0;
        // The exponent adds to the scale left by the fraction: 2.5e3 has mantissa 25 and scale -1
        // + 3 = 2, thus 25 * 100 = 2500.
        scale += down ? -exponent : exponent;
    }
    if (pos < size && isNumberChar(text[pos]))
        return 0;
    exact = digits <= 15 && scale >= -22 && scale <= 22;
    if (exact) {
        const double m = static_cast<double>(mantissa);
        const double v = scale < 0 ? m / kPowers[-scale] : m * kPowers[scale];
        // The sign is applied to the double and not to the integer, so -0 keeps its sign.
        value = negative ? -v : v;
    }
    return pos;
}

// Tries the quick way first and falls back to std::from_chars when the result would not be exact
// or the form is unusual. Either way mPos ends behind the literal.
bool DBJsonReader::parseNumber(DBValue& out)
{
    const size_t start = mPos;
    if (mPos + 1 < mText.size() && mText[mPos + 1] == 'I' && mText.compare(mPos, 9, "-Infinity") == 0) {
        mPos += 9;
        out.setNumber(-std::numeric_limits<double>::infinity());
        return true;
    }
    double quick = 0.0;
    bool exact = false;
    size_t end = quickNumber(mPos, quick, exact);
    if (end != 0 && exact) {
        mPos = end;
        out.setNumber(quick);
        return true;
    }
    // The form was not recognised, so every character a number may hold is spanned and
    // from_chars() judges the whole: for 1-2 it stops after the 1, short of `last`, and the
    // literal is refused.
    if (end == 0) {
        end = mPos;
        while (end < mText.size() && isNumberChar(mText[end]))
            ++end;
    }
    mPos = end;
    double v = 0.0;
    const char* first = mText.data() + start;
    const char* last = mText.data() + mPos;
    auto [stop, ec] = std::from_chars(first, last, v);
    // Out-of-range literals come from hand-edited text; they read as the
    // infinity or zero they denote rather than failing the whole file.
    if (ec == std::errc::result_out_of_range) {
        // from_chars() leaves `v` untouched when out of range, so strtod() supplies the value:
        // 1e400 becomes infinity. It needs a terminated string, hence the copy.
        v = std::strtod(std::string(first, last).c_str(), nullptr);
        ec = std::errc();
    }
    if (ec != std::errc() || stop != last)
        return fail("malformed number");
    out.setNumber(v);
    return true;
}

bool DBJsonReader::parseBareWord(std::string_view& out)
{
    const size_t start = mPos;
    while (mPos < mText.size() && isBareWordChar(mText[mPos]))
        ++mPos;
    if (mPos == start)
        return fail("unexpected character");
    out = mText.substr(start, mPos - start);
    mViewInSource = true;
    return true;
}

// Tells whether 24 bytes from the start of the view lie inside the source, as the Padded forms are
// used only then. In a text of 100 bytes a view at offset 76 qualifies and one at 77 does not.
// mViewInSource is tested first because subtracting pointers means nothing for a view into
// mScratch.
bool DBJsonReader::paddedInSource(std::string_view view) const
{
    return mViewInSource && static_cast<size_t>(view.data() - mText.data()) + 24 <= mText.size();
}

// Builds the decoded string in mScratch, starting with the escape-free run from `first` to mPos.
// Each turn copies the next plain run, then either ends at the quote or decodes one escape. The
// result is a view into mScratch, so the next escaped string overwrites it.
bool DBJsonReader::parseEscapedString(size_t first, std::string_view& text)
{
    std::string& out = mScratch;
    out.assign(mText.data() + first, mPos - first);
    while (true) {
        const size_t start = mPos;
        mPos = stringEnd(mText, mPos);
        out.append(mText.data() + start, mPos - start);
        if (mPos >= mText.size())
            return fail("unterminated string");
        if (mText[mPos++] == '"') {
            text = out;
            mViewInSource = false;
            return true;
        }
        if (mPos >= mText.size())
            return fail("unterminated escape");
        const char e = mText[mPos++];
        switch (e) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            // Moves mPos only after four valid digits, so a failed attempt consumes nothing.
            auto readHex4 = [&](uint32_t& cp) {
                if (mPos + 4 > mText.size())
                    return false;
                cp = 0;
                for (int k = 0; k < 4; ++k) {
                    const int d = hexDigit(mText[mPos + k]);
                    if (d < 0)
                        return false;
                    cp = cp * 16 + static_cast<uint32_t>(d);
                }
                mPos += 4;
                return true;
            };
            uint32_t cp = 0;
            if (!readHex4(cp))
                return fail("malformed \\u escape");
            // Characters above 0xFFFF come as two escapes, each giving ten bits: D83D and DE00
            // make 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. When the second is no low half, mPos
            // goes back so that it is read as an escape of its own; the first is then kept as it
            // stands.
            if (cp >= 0xD800 && cp < 0xDC00 && mText.compare(mPos, 2, "\\u") == 0) {
                const size_t save = mPos;
                mPos += 2;
                uint32_t low = 0;
                if (readHex4(low) && low >= 0xDC00 && low < 0xE000)
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                else
                    mPos = save;
            }
            appendUtf8(out, cp);
            break;
        }
        default:
            return fail("unknown escape");
        }
    }
}

// Expects mPos on the opening brace and leaves it behind the closing one. `depth` is the level of
// this object, which parseValue() compares with the limit for the values inside.
bool DBJsonReader::parseObject(DBValue& object, int depth)
{
    ++mPos;  // '{'
    skipSpace();
    if (mPos < mText.size() && mText[mPos] == '}') {
        ++mPos;
        return true;
    }
    // Entries below `base` belong to enclosing objects still being read. For {"a":{"b":1},"c":2}
    // the inner object starts at base 1, takes only "b" and leaves "a" in place for the outer one.
    const size_t base = mMemberStack.size();
    while (true) {
        skipSpace();
        if (mPos >= mText.size())
            return fail("unterminated object");
        std::string_view keyText;
        const bool keyOk = mText[mPos] == '"' ? parseString(keyText) : parseBareWord(keyText);
        // Room is made before the entry is built, so the emplace_back() below does not reallocate
        // the stack.
        if (!keyOk || !charge(DBFootprint::text(keyText)) || !roomOn(mMemberStack))
            return false;
        // The key goes into its entry before the value is read (the view may
        // point into mScratch), built in place: a key built aside and moved
        // in would be read back right after its bytes were stored in
        // pieces, which stalls the processor.
        const size_t at = mMemberStack.size();
        if (paddedInSource(keyText))
            mMemberStack.emplace_back(std::piecewise_construct, std::forward_as_tuple(keyText, DBText::Padded()),
                                      std::forward_as_tuple());
        else
            mMemberStack.emplace_back(std::piecewise_construct, std::forward_as_tuple(keyText),
                                      std::forward_as_tuple());
        skipSpace();
        if (mPos >= mText.size() || mText[mPos] != ':')
            return fail("expected ':'");
        ++mPos;
        // A scalar is read straight into its entry; a container first into a
        // value of its own, as reading it grows the stack under the entry.
        skipSpace();
        if (mPos < mText.size() && (mText[mPos] == '{' || mText[mPos] == '[')) {
            DBValue value;
            if (!parseValue(depth, value))
                return false;
            // Addressed by index and not by a reference kept from before, because reading the
            // container may have moved the stack to a new block.
            mMemberStack[at].second = std::move(value);
        } else if (!parseValue(depth, mMemberStack[at].second)) {
            return false;
        }
        skipSpace();
        if (mPos >= mText.size())
            return fail("unterminated object");
        const char c = mText[mPos++];
        if (c == '}')
            break;
        // After a comma the loop expects another key, so a comma right before the closing brace
        // fails there.
        if (c != ',')
            return fail("expected ',' or '}'");
    }
    // The object's own table is charged at its final size, apart from the stack, whose block stays
    // for the objects that follow.
    if (!charge(DBFootprint::members(mMemberStack.size() - base)))
        return false;
    const auto first = mMemberStack.begin() + static_cast<std::ptrdiff_t>(base);
    object.members().insertAll(first, mMemberStack.end());
    // Cutting back to `base` restores the stack to what the enclosing object left on it.
    mMemberStack.erase(first, mMemberStack.end());
    return true;
}

bool DBJsonReader::parseArray(DBValue& array, int depth)
{
    ++mPos;  // '['
    skipSpace();
    if (mPos < mText.size() && mText[mPos] == ']') {
        ++mPos;
        return true;
    }
    const size_t base = mElementStack.size();
    while (true) {
        skipSpace();
        // Asked for before every element, because emplace_back() below must find room for the
        // reference it hands to parseValue() and for the charge to stay right.
        if (!roomOn(mElementStack))
            return false;
        if (mPos < mText.size() && (mText[mPos] == '{' || mText[mPos] == '[')) {
            DBValue value;
            // A nested array gathers its elements on this same stack, so room is asked for again
            // before its finished value is pushed.
            if (!parseValue(depth, value) || !roomOn(mElementStack))
                return false;
            mElementStack.push_back(std::move(value));
        } else if (!parseValue(depth, mElementStack.emplace_back())) {
            return false;
        }
        skipSpace();
        if (mPos >= mText.size())
            return fail("unterminated array");
        const char c = mText[mPos++];
        if (c == ']')
            break;
        if (c != ',')
            return fail("expected ',' or ']'");
    }
    if (!charge(DBFootprint::elements(mElementStack.size() - base)))
        return false;
    const auto first = mElementStack.begin() + static_cast<std::ptrdiff_t>(base);
    DBValue::Elements& elements = array.elements();
    // One reservation of the exact count avoids growth in steps, which would take blocks beyond
    // the charge just made. For [1,[2,3]] the inner array reserves 2, and so does the outer one.
    elements.reserve(elements.size() + (mElementStack.size() - base));
    std::move(first, mElementStack.end(), std::back_inserter(elements));
    mElementStack.erase(first, mElementStack.end());
    return true;
}
