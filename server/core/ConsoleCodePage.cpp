#include "server/core/ConsoleCodePage.h"

#include <iconv.h>
#include <strings.h>
#include <cerrno>

ConsoleCodePage::ConsoleCodePage(std::string ansiName) : mAnsiName(std::move(ansiName))
{
    if (strcasecmp(mAnsiName.c_str(), "UTF-8") == 0 || strcasecmp(mAnsiName.c_str(), "UTF8") == 0)
        mAnsiName.clear();
}

std::string ConsoleCodePage::convert(const std::string& text, bool toAnsi) const
{
    if (isIdentity() || text.size() > MAX_CONVERTED || text.empty())
        return text;
    // Characters the console cannot show become '?' (transliteration), and
    // a byte that is no character of the source (a cut-off double-byte
    // character, invalid UTF-8) is replaced on its own, as the client's
    // convert does: one bad byte never leaves the whole text unconverted.
    const std::string target = toAnsi ? mAnsiName + "//TRANSLIT" : std::string("UTF-8");
    const std::string source = toAnsi ? std::string("UTF-8") : mAnsiName;
    const std::string replacement = toAnsi ? std::string("?") : std::string("\xEF\xBF\xBD");
    iconv_t cd = iconv_open(target.c_str(), source.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text;
    std::string input = text;
    std::string result;
    std::string buffer(text.size() * 4 + 16, '\0');
    char* in = &input[0];
    size_t inLeft = input.size();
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
            return text;
        }
        ++in;
        --inLeft;
        result += replacement;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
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
