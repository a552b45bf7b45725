#include "AnsiCharacters.h"

#include "win32/WinNls.h"

namespace d3dxfont {

AnsiCharacters::AnsiCharacters() : AnsiCharacters(GetACP()) {}

AnsiCharacters::AnsiCharacters(unsigned codePage) : mCodePage(codePage)
{
    switch (codePage) {
    case CP_UTF8:
        mKind = Kind::Utf8;
        break;
    // The double-byte code pages: Japanese, Simplified Chinese, Korean and
    // Traditional Chinese.
    case 932:
    case 936:
    case 949:
    case 950:
        mKind = Kind::DoubleByte;
        break;
    default:
        mKind = Kind::SingleByte;
        break;
    }
}

namespace {

// A byte that opens a double-byte character, and one that can end it, as the
// client's conversions read the code page. A lead byte before any other byte
// is a character of its own that does not convert; the byte after it is read
// by itself.
bool isLeadByte(unsigned codePage, unsigned char c)
{
    if (codePage == 932)
        return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    return c >= 0x81 && c <= 0xFE;
}

bool isTrailByte(unsigned codePage, unsigned char c)
{
    switch (codePage) {
    case 932:
        return c >= 0x40 && c <= 0xFC && c != 0x7F;
    case 949:
        return (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || (c >= 0x81 && c <= 0xFE);
    case 950:
        return (c >= 0x40 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFE);
    default:
        return c >= 0x40 && c <= 0xFE && c != 0x7F;
    }
}

}  // namespace

std::size_t AnsiCharacters::length(const unsigned char* text, std::size_t left) const
{
    if (left == 0)
        return 0;
    unsigned char lead = text[0];
    std::size_t wanted = 1;
    if (mKind == Kind::DoubleByte)
        wanted = left > 1 && isLeadByte(mCodePage, lead) && isTrailByte(mCodePage, text[1]) ? 2 : 1;
    else if (mKind == Kind::Utf8 && lead >= 0xC0)
        wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // A sequence cut off by the end of the text is as long as what is left.
    return wanted < left ? wanted : left;
}

std::uint32_t AnsiCharacters::decode(const unsigned char* bytes, std::size_t length) const
{
    if (length == 1 && bytes[0] < 0x80)
        return bytes[0];
    WCHAR wide[4] = {};
    int count = MultiByteToWideChar(mCodePage, 0, reinterpret_cast<LPCSTR>(bytes), static_cast<int>(length), wide, 4);
    if (count == 1)
        return wide[0];
    if (count == 2 && wide[0] >= 0xD800 && wide[0] < 0xDC00 && wide[1] >= 0xDC00 && wide[1] < 0xE000)
        return 0x10000u + ((static_cast<std::uint32_t>(wide[0]) - 0xD800u) << 10) + (wide[1] - 0xDC00u);
    return 0xFFFDu;
}

std::uint32_t AnsiCharacters::key(const unsigned char* bytes, std::size_t length)
{
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < length && i < 4; ++i)
        packed = (packed << 8) | bytes[i];
    return packed;
}

}  // namespace d3dxfont
