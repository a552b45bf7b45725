#include "core/QXTextLines.h"

#include <new>

namespace {

// The one rule of a cleaned line: quotes are dropped, and so are spaces
// outside them. keep(ch) is given each byte that stays, in order, and ends
// the walk by answering false.
template <class Keep>
void forEachKeptByte(std::string_view line, Keep&& keep)
{
    bool quoted = false;
    for (char ch : line) {
        if (ch == '"')
            quoted = !quoted;
        else if ((ch != ' ' || quoted) && !keep(ch))
            return;
    }
}

}  // namespace

size_t QXTextLines::clean(std::string_view line, char* out)
{
    size_t written = 0;
    forEachKeptByte(line, [&](char ch) {
        out[written++] = ch;
        return true;
    });
    return written;
}

size_t QXTextLines::cleanedSize(std::string_view line)
{
    size_t size = 0;
    forEachKeptByte(line, [&](char) {
        ++size;
        return true;
    });
    return size;
}

int QXTextLines::firstCleanedByte(std::string_view line)
{
    int first = -1;
    forEachKeptByte(line, [&](char ch) {
        first = static_cast<unsigned char>(ch);
        return false;
    });
    return first;
}

QXTextLines::QXTextLines(std::string_view text)
{
    // Two walks over the text: the first counts what is kept, so that both
    // blocks are taken once at their exact sizes (a file of empty lines
    // reserves nothing for them).
    size_t lines = 0;
    size_t bytes = 0;
    forEachLine(text, Ends::CrLf, [&](std::string_view line) {
        const int first = firstCleanedByte(line);
        if (first < 0 || first == '#')
            return;
        ++lines;
        bytes += cleanedSize(line);
    });
    if (lines == 0)
        return;
    if (bytes >= UINT32_MAX)
        throw std::bad_alloc();
    mText.resize(bytes);
    mStarts.reserve(lines + 1);
    size_t at = 0;
    forEachLine(text, Ends::CrLf, [&](std::string_view line) {
        const int first = firstCleanedByte(line);
        if (first < 0 || first == '#')
            return;
        mStarts.push_back(static_cast<uint32_t>(at));
        at += clean(line, &mText[at]);
    });
    mStarts.push_back(static_cast<uint32_t>(at));
}

std::vector<std::string> QXTextLines::strings() const
{
    std::vector<std::string> out;
    out.reserve(size());
    for (std::string_view line : *this)
        out.emplace_back(line);
    return out;
}
