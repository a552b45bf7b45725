#include "ui/QXTextIndex.h"

#include <algorithm>
#include <cstring>

#include "win32/AnsiText.h"

namespace {

// A start's standing depends on the bytes up to three before it (the
// longest character of the UTF-8 code page), and a lead byte's on the three
// after it: starts this near an edit are found again.
constexpr int kCharReach = 4;

// How many of the sorted values are below value. The standard searches
// check, in the checked-container builds, that the whole range is sorted
// first: that walk is the very cost the index is there to spare.
std::size_t countBelow(const std::vector<int>& sorted, int value, std::size_t from = 0)
{
    std::size_t low = from;
    std::size_t high = sorted.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (sorted[mid] < value)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

int stepAt(const std::string& text, int pos)
{
    return static_cast<int>(std::max<std::size_t>(1, Win32Shim_CharSize(text, static_cast<std::size_t>(pos))));
}

}  // namespace

void QXTextIndex::sync(const std::string& text)
{
    if (!describes(text))
        build(text);
}

void QXTextIndex::build(const std::string& text)
{
    const int size = static_cast<int>(text.size());
    // Exactly as many as there are, and the old ones gone first: a text of
    // line ends alone holds four bytes of index a byte, and a vector grown
    // by doubling, or beside the old one, would hold twice that.
    std::vector<int>().swap(mBreaks);
    std::vector<int>().swap(mStarts);
    std::vector<int> breaks;
    breaks.reserve(static_cast<std::size_t>(std::count(text.data(), text.data() + text.size(), '\n')));
    mLengths.clear();
    int lineFirst = 0;
    for (int at = 0; at < size;) {
        const void* nl = std::memchr(text.data() + at, '\n', static_cast<std::size_t>(size - at));
        if (!nl)
            break;
        const int pos = static_cast<int>(static_cast<const char*>(nl) - text.data());
        breaks.push_back(pos);
        countLength(pos - lineFirst, 1);
        lineFirst = pos + 1;
        at = pos + 1;
    }
    countLength(size - lineFirst, 1);
    mBreaks.swap(breaks);

    std::vector<int> starts;
    starts.reserve(static_cast<std::size_t>(size / kStartStep + 1));
    starts.push_back(0);
    for (int pos = 0, last = 0; pos < size;) {
        pos += stepAt(text, pos);
        if (pos < size && pos - last >= kStartStep) {
            starts.push_back(pos);
            last = pos;
        }
    }
    mStarts.swap(starts);
    mSize = text.size();
    mBuilt = true;
}

void QXTextIndex::countLength(int length, int by)
{
    int& lines = mLengths[length];
    lines += by;
    if (lines == 0)
        mLengths.erase(length);
}

void QXTextIndex::countLines(int first, int last, int by)
{
    for (int line = first; line <= last; ++line)
        countLength(lineEnd(line) - lineStart(line), by);
}

void QXTextIndex::edit(const std::string& text, int start, int removed, int inserted)
{
    const int size = static_cast<int>(text.size());
    const int delta = inserted - removed;
    const int oldEnd = start + removed;
    const int newEnd = start + inserted;

    // The lines the edit touched lose their lengths; those it made count
    // theirs once the line ends are in place.
    const int firstLine = lineOf(start);
    countLines(firstLine, lineOf(oldEnd), -1);
    const std::size_t fromIndex = countBelow(mBreaks, start);
    const std::size_t toIndex = countBelow(mBreaks, oldEnd, fromIndex);
    for (std::size_t i = toIndex; i < mBreaks.size(); ++i)
        mBreaks[i] += delta;
    std::vector<int> made;
    for (int at = start; at < newEnd;) {
        const void* nl = std::memchr(text.data() + at, '\n', static_cast<std::size_t>(newEnd - at));
        if (!nl)
            break;
        made.push_back(static_cast<int>(static_cast<const char*>(nl) - text.data()));
        at = made.back() + 1;
    }
    const auto at = mBreaks.erase(mBreaks.begin() + static_cast<std::ptrdiff_t>(fromIndex),
                                  mBreaks.begin() + static_cast<std::ptrdiff_t>(toIndex));
    mBreaks.insert(at, made.begin(), made.end());
    mSize = text.size();
    countLines(firstLine, lineOf(newEnd), 1);

    // Starts well before the edit stay. From the last of them the text is
    // walked again until the walk lands on an old start past the edit:
    // from there on the characters are the old ones, moved.
    const std::size_t kept = std::max<std::size_t>(1, countBelow(mStarts, start - kCharReach + 1));
    const std::size_t moved = countBelow(mStarts, oldEnd, kept);
    std::vector<int> after(mStarts.begin() + static_cast<std::ptrdiff_t>(moved), mStarts.end());
    mStarts.resize(kept);
    std::size_t next = 0;
    int last = mStarts.back();
    for (int pos = last; pos < size;) {
        while (next < after.size() && after[next] + delta < pos)
            ++next;
        if (pos >= newEnd + kCharReach && next < after.size() && after[next] + delta == pos) {
            if (pos != last)
                mStarts.push_back(pos);
            for (std::size_t i = next + 1; i < after.size(); ++i)
                mStarts.push_back(after[i] + delta);
            break;
        }
        pos += stepAt(text, pos);
        if (pos < size && pos - last >= kStartStep) {
            mStarts.push_back(pos);
            last = pos;
        }
    }
    mBuilt = true;
}

int QXTextIndex::lineOf(int pos) const
{
    return static_cast<int>(countBelow(mBreaks, pos));
}

int QXTextIndex::lineStart(int line) const
{
    if (line <= 0)
        return 0;
    if (line > static_cast<int>(mBreaks.size()))
        return static_cast<int>(mSize);
    return mBreaks[static_cast<std::size_t>(line - 1)] + 1;
}

int QXTextIndex::lineEnd(int line) const
{
    if (line < 0)
        line = 0;
    if (line >= static_cast<int>(mBreaks.size()))
        return static_cast<int>(mSize);
    return mBreaks[static_cast<std::size_t>(line)];
}

int QXTextIndex::charStart(const std::string& text, int pos) const
{
    if (pos <= 0)
        return pos;
    if (pos >= static_cast<int>(text.size()))
        return static_cast<int>(text.size());
    const int from = mStarts[countBelow(mStarts, pos + 1) - 1];
    // From a known start the code page's own rule finds the character
    // within the few bytes between.
    return from + static_cast<int>(Win32Shim_CharStart(text.data() + from, text.size() - static_cast<std::size_t>(from),
                                                       static_cast<std::size_t>(pos - from)));
}

int QXTextIndex::charBefore(const std::string& text, int pos) const
{
    if (pos <= 0)
        return 0;
    return charStart(text, std::min(pos, static_cast<int>(text.size())) - 1);
}
