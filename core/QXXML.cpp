#include "core/QXXML.h"

#include "core/QXLifetime.h"
#include "core/QXUtils.h"

#include <charconv>
#include <cstdlib>

QXXML::QXXML()
{
    QXLifetime::noteMade(this);
}

QXXML::~QXXML()
{
    QXLifetime::forgetMade(this);
}

void QXXML::deleteLater(QXXML* xml)
{
    if (!xml)
        return;
    xml->expireWeakRefs();
    QXLifetime::later([xml] { delete xml; });
}

void QXXML::release(QXXML* xml)
{
    if (!xml)
        return;
    xml->expireWeakRefs();
    QXLifetime::release(xml, [xml] { delete xml; });
}

float QXXML::textToNumber(const std::string& text)
{
    // The plain decimal forms writers produce are read without the C
    // library's locale lookups; from_chars rounds exactly as atof does and
    // stops at the same character. Leading space, "+", hexadecimal, the
    // words inf and nan and out-of-range values take atof itself.
    const char* first = text.c_str();
    const char* last = first + text.size();
    const char* lead = first < last && *first == '-' ? first + 1 : first;
    const bool hex = lead + 1 < last && lead[0] == '0' && (lead[1] == 'x' || lead[1] == 'X');
    if (lead < last && ((*lead >= '0' && *lead <= '9') || *lead == '.') && !hex) {
        double value = 0.0;
        if (std::from_chars(first, last, value).ec == std::errc())
            return static_cast<float>(value);
    }
    return static_cast<float>(std::atof(first));
}

int QXXML::textToInt(const std::string& text)
{
    // sscanf "%d" converts with strtol and keeps the low bits of the long;
    // up to nine digits cannot overflow and are read here directly.
    const char* p = text.c_str();
    const bool negative = *p == '-';
    const char* digits = negative ? p + 1 : p;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    int value = 0;
    int count = 0;
    while (count < 9 && isDigit(digits[count]))
        value = value * 10 + (digits[count++] - '0');
    if (count > 0 && !isDigit(digits[count]))
        return negative ? -value : value;
    return static_cast<int>(std::strtol(p, nullptr, 10));
}

void QXXML::writeNumber(const std::string& name, float value)
{
    write(name, QXUtils::toText(value));
}

void QXXML::writeInt(const std::string& name, int value)
{
    write(name, QXUtils::toString(value, 10, 2));
}

void QXXML::setNumber(const std::string& name, float value)
{
    set(name, QXUtils::toText(value));
}

void QXXML::setInt(const std::string& name, int value)
{
    set(name, QXUtils::toString(value, 10, 2));
}

float QXXML::readNumber(const std::string& name)
{
    return textToNumber(read(name));
}

int QXXML::readInt(const std::string& name)
{
    return textToInt(read(name));
}

float QXXML::getNumber(const std::string& name)
{
    return textToNumber(get(name));
}

int QXXML::getInt(const std::string& name)
{
    return textToInt(get(name));
}
