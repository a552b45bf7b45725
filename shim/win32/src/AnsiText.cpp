#include "win32/AnsiText.h"

#include "win32/WinNls.h"

namespace {

// A well-formed UTF-8 sequence's length at `at`, or 1.
std::size_t utf8Size(const unsigned char* s, std::size_t size, std::size_t at)
{
    const unsigned char c = s[at];
    std::size_t n = 1;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        return 1;
    }
    if (at + n > size)
        return 1;
    if (s[at + 1] < low || s[at + 1] > high)
        return 1;
    for (std::size_t i = 2; i < n; ++i) {
        if (s[at + i] < 0x80 || s[at + i] > 0xBF)
            return 1;
    }
    return n;
}

// The code page's second bytes: 0x40 to 0xFE but 0x7F. Line ends, NUL and
// other control bytes are never taken by a lead byte before them.
bool isSecondByte(unsigned char c)
{
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

}  // namespace

BOOL IsDBCSLeadByte(BYTE testChar)
{
    return GetACP() != CP_UTF8 && testChar >= 0x81 && testChar <= 0xFE ? TRUE : FALSE;
}

std::size_t Win32Shim_CharSize(const char* text, std::size_t size, std::size_t at)
{
    if (!text || at >= size)
        return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    if (GetACP() == CP_UTF8)
        return utf8Size(s, size, at);
    if (IsDBCSLeadByte(s[at]) && at + 1 < size && isSecondByte(s[at + 1]))
        return 2;
    return 1;
}

std::size_t Win32Shim_CharStart(const char* text, std::size_t size, std::size_t at)
{
    if (!text || at >= size)
        return size;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    if (GetACP() == CP_UTF8) {
        std::size_t lead = at;
        while (lead > 0 && at - lead < 3 && (s[lead] & 0xC0) == 0x80)
            --lead;
        return lead < at && lead + utf8Size(s, size, lead) > at ? lead : at;
    }
    // A byte that can be no second byte is a character of its own, so the
    // byte after it starts one: the walk starts there, not at the text's
    // start, and a long text costs only its last run of such bytes.
    std::size_t pos = at;
    while (pos > 0 && isSecondByte(s[pos - 1]))
        --pos;
    while (pos < at) {
        const std::size_t next = pos + Win32Shim_CharSize(text, size, pos);
        if (next > at)
            return pos;
        pos = next;
    }
    return pos;
}

std::size_t Win32Shim_CharSyncBefore(const char* text, std::size_t size, std::size_t at)
{
    if (!text || at == 0)
        return 0;
    if (at > size)
        at = size;
    if (GetACP() == CP_UTF8)
        return Win32Shim_CharStart(text, size, at - 1);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t pos = at - 1;
    while (pos > 0 && isSecondByte(s[pos - 1]))
        --pos;
    return pos;
}

std::size_t Win32Shim_CharBefore(const char* text, std::size_t size, std::size_t at)
{
    if (at == 0)
        return 0;
    if (at > size)
        at = size;
    return Win32Shim_CharStart(text, size, at - 1);
}
