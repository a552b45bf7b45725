#include "server/core/ConsoleCodePage.h"

#include <iconv.h>
#include <strings.h>
#include <cerrno>

ConsoleCodePage::ConsoleCodePage(std::string ansiName) : mAnsiName(std::move(ansiName))
{
    if (strcasecmp(mAnsiName.c_str(), "UTF-8") == 0 || strcasecmp(mAnsiName.c_str(), "UTF8") == 0)
        mAnsiName.clear();
}

namespace {

bool isHighSurrogate(const char* unit)
{
    const unsigned hi = static_cast<unsigned char>(unit[1]);
    return hi >= 0xD8 && hi <= 0xDB;
}

bool isLowSurrogate(const char* unit)
{
    const unsigned hi = static_cast<unsigned char>(unit[1]);
    return hi >= 0xDC && hi <= 0xDF;
}

// One iconv pass. Every `step` bytes of input it cannot take (a byte that is
// no character of the source, or a character the target lacks) become
// `replacement` and the rest goes on: one bad byte never leaves the whole
// text unconverted. False when the pair of encodings is unknown.
bool recode(const std::string& from, const std::string& to, const std::string& text, size_t step,
            const std::string& replacement, std::string& result)
{
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string input = text;
    std::string buffer(text.size() * 4 + 16, '\0');
    char* in = &input[0];
    size_t inLeft = input.size();
    result.clear();
    while (inLeft > 0) {
        char* out = &buffer[0];
        size_t outLeft = buffer.size();
        const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        result.append(buffer.data(), buffer.size() - outLeft);
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        if (errno != EILSEQ && errno != EINVAL) {
            iconv_close(cd);
            return false;
        }
        size_t skip = inLeft < step ? inLeft : step;
        // A character past U+FFFF is one character, two UTF-16 units.
        if (step == 2 && inLeft >= 4 && isHighSurrogate(in) && isLowSurrogate(in + 2))
            skip = 4;
        in += skip;
        inLeft -= skip;
        result += replacement;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return true;
}

}  // namespace

std::string ConsoleCodePage::convert(const std::string& text, bool toAnsi) const
{
    // The client's convert reads a text up to its first NUL byte, as every
    // text a script hands the engine.
    const std::string whole = text.substr(0, text.find('\0'));
    if (isIdentity() || whole.size() > MAX_CONVERTED || whole.empty())
        return whole;
    // Through UTF-16 as the client's convert goes: a byte that is no
    // character of the source becomes U+FFFD, then each
    // character the target lacks becomes one '?'.
    // Nothing is transliterated: a character becomes itself or '?'.
    const std::string wideName = "UTF-16LE";
    const std::string source = toAnsi ? std::string("UTF-8") : mAnsiName;
    const std::string target = toAnsi ? mAnsiName : std::string("UTF-8");
    std::string wide;
    std::string result;
    if (!recode(source, wideName, whole, 1, std::string("\xFD\xFF", 2), wide) ||
        !recode(wideName, target, wide, 2, "?", result))
        return whole;
    return result;
}

std::string ConsoleCodePage::convertQuoted(const std::string& text, char quote) const
{
    std::string result;
    result.reserve(text.size());
    size_t pos = 0;
    bool inside = false;
    for (;;) {
        const size_t at = text.find(quote, pos);
        if (at == std::string::npos)
            break;
        const std::string piece = text.substr(pos, at + 1 - pos);
        result += inside ? convert(piece, true) : piece;
        inside = !inside;
        pos = at + 1;
    }
    result.append(text, pos, std::string::npos);
    return result;
}

std::string ConsoleCodePage::toConsoleText(const std::string& text) const
{
    if (isIdentity())
        return text;
    return convertQuoted(convertQuoted(text, '\''), '"');
}
