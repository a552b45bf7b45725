#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// Where the lines of a text begin, the length of its longest line, and
// character starts a few bytes apart, kept through edits. A text area asks
// for the caret's line, column and character at every click, key and
// selection; counting line ends from the text's start, or walking a run of
// double-byte text back to a byte that can be no second byte, would make
// each of those cost the text before the caret. With the index each costs a
// binary search and a short walk, however long the text.
class QXTextIndex {
public:
    // Character starts are kept at most this many bytes apart (plus the
    // bytes of one character).
    static constexpr int kStartStep = 64;

    // The index describes text (by its size: the owner tells it of every
    // other change through forget and edit).
    bool describes(const std::string& text) const { return mBuilt && mSize == text.size(); }
    // The next sync builds it again.
    void forget() { mBuilt = false; }
    // Built from text unless it describes it already.
    void sync(const std::string& text);
    void build(const std::string& text);
    // text is already edited: removed bytes at start became inserted bytes.
    // Only the lines and starts around the edit are found again; the others
    // move. The index must have been built for the text before the edit (a
    // forget since then is undone: only the mark goes, not the entries).
    void edit(const std::string& text, int start, int removed, int inserted);

    int lineCount() const { return static_cast<int>(mBreaks.size()) + 1; }
    // The number of line ends before pos.
    int lineOf(int pos) const;
    // The first byte of a line (the text's size past the last line).
    int lineStart(int line) const;
    // A line's line end, or the text's size on the last line.
    int lineEnd(int line) const;
    int longestLine() const { return mLengths.empty() ? 0 : mLengths.rbegin()->first; }

    // The start of the character that byte pos belongs to (pos at or past
    // the end: the size), and of the character before the boundary pos.
    int charStart(const std::string& text, int pos) const;
    int charBefore(const std::string& text, int pos) const;

private:
    void countLength(int length, int by);
    void countLines(int first, int last, int by);

    bool mBuilt = false;
    std::size_t mSize = 0;
    // The byte of every line end, in order.
    std::vector<int> mBreaks;
    // How many lines have each length: the longest is the last key. A text
    // has few different lengths (their sum is at most its size).
    std::map<int, int> mLengths;
    // Character starts, 0 first, each within kStartStep and a character of
    // the one before.
    std::vector<int> mStarts;
};
