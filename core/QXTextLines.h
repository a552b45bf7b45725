#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The cleaned lines of a loaded text file, kept as one block of bytes and
// where each line starts: four bytes a line besides the text itself, where a
// string per line took forty or more (a file of short lines cost over thirty
// bytes a byte).
//
// The line rules live here too, for every reader of config texts: a loaded
// file is cut at CR LF only; config.ini is read as the byte array reads
// lines (cut at LF, a CR before it dropped). Each line then loses every blank
// outside double-quoted runs, and the double quotes themselves.
class QXTextLines {
public:
    enum class Ends {
        CrLf,  // loaded files: only CR LF ends a line
        Lf,    // config.ini: LF ends a line, and one CR before it goes too
    };

    class Iterator {
    public:
        Iterator(const QXTextLines* lines, size_t index) : mLines(lines), mIndex(index) {}
        std::string_view operator*() const { return (*mLines)[mIndex]; }
        Iterator& operator++()
        {
            ++mIndex;
            return *this;
        }
        bool operator==(const Iterator& other) const { return mIndex == other.mIndex; }
        bool operator!=(const Iterator& other) const { return mIndex != other.mIndex; }

    private:
        const QXTextLines* mLines;
        size_t mIndex;
    };

    // The longest text cut into lines or read as a config. Its lines cost
    // up to two bytes a byte and a config read from it up to eight more
    // (docs/LIMITS.md), so this holds one text file to under 200 MB; no
    // game's settings or line files come near it.
    static constexpr size_t kMaxTextBytes = size_t(16) << 20;

    QXTextLines() = default;
    // The loaded-file form: cut at CR LF, cleaned, and the lines that are
    // then empty or begin with "#" left out. Throws std::bad_alloc when the
    // memory is not there; the caller keeps text within kMaxTextBytes.
    explicit QXTextLines(std::string_view text);

    size_t size() const { return mStarts.empty() ? 0 : mStarts.size() - 1; }
    bool empty() const { return size() == 0; }
    std::string_view operator[](size_t i) const
    {
        return std::string_view(mText.data() + mStarts[i], mStarts[i + 1] - mStarts[i]);
    }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }
    // A string per line, for callers that want them one by one.
    std::vector<std::string> strings() const;
    // Bytes held (the text and the starts), for the memory a file costs.
    size_t heldBytes() const { return mText.capacity() + mStarts.capacity() * sizeof(uint32_t); }

    // Calls each(line) for every line of text as cut by ends, before
    // cleaning; the empty line after a last line end is not passed.
    template <class Each>
    static void forEachLine(std::string_view text, Ends ends, Each each)
    {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = ends == Ends::CrLf ? text.find("\r\n", start) : text.find('\n', start);
            const size_t next = end == std::string_view::npos ? text.size() : end + (ends == Ends::CrLf ? 2 : 1);
            if (end == std::string_view::npos)
                end = text.size();
            if (ends == Ends::Lf && end > start && text[end - 1] == '\r')
                --end;
            each(text.substr(start, end - start));
            start = next;
        }
    }
    // The line without blanks outside double quotes and without the quotes,
    // written to out (room for line.size() bytes); answers its length.
    static size_t clean(std::string_view line, char* out);
    static size_t cleanedSize(std::string_view line);
    // The first byte of the cleaned line, or -1 when it is empty; answered
    // without writing it.
    static int firstCleanedByte(std::string_view line);

private:
    std::string mText;
    // Where each line starts in mText, and one more for the end of the last.
    std::vector<uint32_t> mStarts;
};
