#include "server/db/DBJsonWriter.h"

#include "server/db/DBValue.h"

#include <charconv>
#include <cmath>

void DBJsonWriter::writeString(const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    m_out += '"';
    size_t runStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        m_out.append(text, runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '"': m_out += "\\\""; break;
        case '\\': m_out += "\\\\"; break;
        case '\n': m_out += "\\n"; break;
        case '\r': m_out += "\\r"; break;
        case '\t': m_out += "\\t"; break;
        case '\b': m_out += "\\b"; break;
        case '\f': m_out += "\\f"; break;
        default:
            m_out += "\\u00";
            m_out += kHex[c >> 4];
            m_out += kHex[c & 15];
            break;
        }
    }
    m_out.append(text, runStart, std::string::npos);
    m_out += '"';
}

void DBJsonWriter::writeNumber(double v)
{
    if (std::isnan(v)) {
        m_out += "NaN";
        return;
    }
    if (std::isinf(v)) {
        m_out += v < 0 ? "-Infinity" : "Infinity";
        return;
    }
    // 32 bytes hold the longest shortest-round-trip form of a double
    // ("-2.2250738585072014e-308" is 24 characters).
    char buf[32];
    auto result = std::to_chars(buf, buf + sizeof buf, v);
    m_out.append(buf, result.ptr);
}

void DBJsonWriter::newLine(int depth)
{
    if (!m_pretty)
        return;
    m_out += '\n';
    m_out.append(static_cast<size_t>(depth) * 2, ' ');
}

bool DBJsonWriter::write(const DBValue& value, const std::string* key, int depth)
{
    const bool container = value.type == DBValue::Object || value.type == DBValue::Array;
    if (container && depth > kDBMaxDepth)
        return false;
    if (key) {
        writeString(*key);
        m_out += m_pretty ? ": " : ":";
    }
    switch (value.type) {
    case DBValue::Object: {
        m_out += '{';
        bool first = true;
        for (const auto& [k, member] : value.members) {
            if (!first)
                m_out += ',';
            first = false;
            newLine(depth);
            if (!write(*member, &k, depth + 1))
                return false;
        }
        if (!value.members.empty())
            newLine(depth - 1);
        m_out += '}';
        return true;
    }
    case DBValue::Array: {
        m_out += '[';
        bool first = true;
        for (const auto& element : value.elements) {
            if (!first)
                m_out += ',';
            first = false;
            newLine(depth);
            if (!write(*element, nullptr, depth + 1))
                return false;
        }
        if (!value.elements.empty())
            newLine(depth - 1);
        m_out += ']';
        return true;
    }
    case DBValue::Number:
        writeNumber(value.number);
        return true;
    case DBValue::String:
        writeString(value.text);
        return true;
    case DBValue::Boolean:
        m_out += value.flag ? "true" : "false";
        return true;
    default:
        m_out += "null";
        return true;
    }
}
