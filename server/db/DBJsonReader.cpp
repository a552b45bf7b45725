#include "server/db/DBJsonReader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

bool isBareWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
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

} // namespace

bool DBJsonReader::fail(const char* what)
{
    if (m_error.empty())
        m_error = std::string(what) + " at offset " + std::to_string(m_pos);
    return false;
}

void DBJsonReader::skipSpace()
{
    while (m_pos < m_text.size()) {
        const char c = m_text[m_pos];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            break;
        ++m_pos;
    }
}

DBValue::Ptr DBJsonReader::parseDocument()
{
    skipSpace();
    if (m_pos >= m_text.size() || m_text[m_pos] != '{') {
        fail("expected '{'");
        return nullptr;
    }
    auto root = DBValue::makeObject();
    if (!parseObject(*root, 1))
        return nullptr;
    skipSpace();
    if (m_pos != m_text.size()) {
        fail("unexpected text after the document");
        return nullptr;
    }
    return root;
}

DBValue::Ptr DBJsonReader::parseValue(int depth)
{
    skipSpace();
    if (m_pos >= m_text.size()) {
        fail("unexpected end of text");
        return nullptr;
    }
    const char c = m_text[m_pos];
    if (c == '{' || c == '[') {
        if (depth >= kDBMaxDepth) {
            fail("nesting too deep");
            return nullptr;
        }
        auto node = std::make_unique<DBValue>(c == '{' ? DBValue::Object : DBValue::Array);
        const bool ok = c == '{' ? parseObject(*node, depth + 1) : parseArray(*node, depth + 1);
        return ok ? std::move(node) : nullptr;
    }
    if (c == '"') {
        auto node = DBValue::makeString({});
        return parseString(node->text) ? std::move(node) : nullptr;
    }
    if (c == '-' || (c >= '0' && c <= '9'))
        return parseNumber();
    std::string word;
    if (!parseBareWord(word))
        return nullptr;
    if (word == "true" || word == "false")
        return DBValue::makeBoolean(word == "true");
    if (word == "null")
        return std::make_unique<DBValue>();
    if (word == "Infinity")
        return DBValue::makeNumber(std::numeric_limits<double>::infinity());
    if (word == "NaN")
        return DBValue::makeNumber(std::numeric_limits<double>::quiet_NaN());
    fail("unknown word");
    return nullptr;
}

DBValue::Ptr DBJsonReader::parseNumber()
{
    const size_t start = m_pos;
    if (m_text.compare(m_pos, 9, "-Infinity") == 0) {
        m_pos += 9;
        return DBValue::makeNumber(-std::numeric_limits<double>::infinity());
    }
    while (m_pos < m_text.size() && std::strchr("+-0123456789.eE", m_text[m_pos]) && m_text[m_pos] != '\0')
        ++m_pos;
    double v = 0.0;
    const char* first = m_text.data() + start;
    const char* last = m_text.data() + m_pos;
    auto [end, ec] = std::from_chars(first, last, v);
    // Out-of-range literals come from hand-edited text; they read as the
    // infinity or zero they denote rather than failing the whole file.
    if (ec == std::errc::result_out_of_range) {
        v = std::strtod(std::string(first, last).c_str(), nullptr);
        ec = std::errc();
    }
    if (ec != std::errc() || end != last) {
        fail("malformed number");
        return nullptr;
    }
    return DBValue::makeNumber(v);
}

bool DBJsonReader::parseBareWord(std::string& out)
{
    const size_t start = m_pos;
    while (m_pos < m_text.size() && isBareWordChar(m_text[m_pos]))
        ++m_pos;
    if (m_pos == start)
        return fail("unexpected character");
    out.assign(m_text.data() + start, m_pos - start);
    return true;
}

bool DBJsonReader::parseString(std::string& out)
{
    ++m_pos; // opening quote
    while (true) {
        const size_t start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != '"' && m_text[m_pos] != '\\')
            ++m_pos;
        out.append(m_text.data() + start, m_pos - start);
        if (m_pos >= m_text.size())
            return fail("unterminated string");
        if (m_text[m_pos++] == '"')
            return true;
        if (m_pos >= m_text.size())
            return fail("unterminated escape");
        const char e = m_text[m_pos++];
        switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            auto readHex4 = [&](uint32_t& cp) {
                if (m_pos + 4 > m_text.size())
                    return false;
                cp = 0;
                for (int k = 0; k < 4; ++k) {
                    const int d = hexDigit(m_text[m_pos + k]);
                    if (d < 0)
                        return false;
                    cp = cp * 16 + static_cast<uint32_t>(d);
                }
                m_pos += 4;
                return true;
            };
            uint32_t cp = 0;
            if (!readHex4(cp))
                return fail("malformed \\u escape");
            if (cp >= 0xD800 && cp < 0xDC00 && m_text.compare(m_pos, 2, "\\u") == 0) {
                const size_t save = m_pos;
                m_pos += 2;
                uint32_t low = 0;
                if (readHex4(low) && low >= 0xDC00 && low < 0xE000)
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                else
                    m_pos = save;
            }
            appendUtf8(out, cp);
            break;
        }
        default:
            return fail("unknown escape");
        }
    }
}

bool DBJsonReader::parseObject(DBValue& object, int depth)
{
    ++m_pos; // '{'
    skipSpace();
    if (m_pos < m_text.size() && m_text[m_pos] == '}') {
        ++m_pos;
        return true;
    }
    while (true) {
        skipSpace();
        if (m_pos >= m_text.size())
            return fail("unterminated object");
        std::string key;
        const bool keyOk = m_text[m_pos] == '"' ? parseString(key) : parseBareWord(key);
        if (!keyOk)
            return false;
        skipSpace();
        if (m_pos >= m_text.size() || m_text[m_pos] != ':')
            return fail("expected ':'");
        ++m_pos;
        DBValue::Ptr value = parseValue(depth);
        if (!value)
            return false;
        object.insertMember(std::move(key), std::move(value));
        skipSpace();
        if (m_pos >= m_text.size())
            return fail("unterminated object");
        const char c = m_text[m_pos++];
        if (c == '}')
            return true;
        if (c != ',')
            return fail("expected ',' or '}'");
    }
}

bool DBJsonReader::parseArray(DBValue& array, int depth)
{
    ++m_pos; // '['
    skipSpace();
    if (m_pos < m_text.size() && m_text[m_pos] == ']') {
        ++m_pos;
        return true;
    }
    while (true) {
        DBValue::Ptr value = parseValue(depth);
        if (!value)
            return false;
        array.elements.push_back(std::move(value));
        skipSpace();
        if (m_pos >= m_text.size())
            return fail("unterminated array");
        const char c = m_text[m_pos++];
        if (c == ']')
            return true;
        if (c != ',')
            return fail("expected ',' or ']'");
    }
}
