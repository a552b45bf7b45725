#pragma once

#include <string>

// Script source to rich-text mark-up: keywords, library names, strings,
// comments, numbers and operator characters get colour spans, "#" is doubled
// and newlines become "#n". The code-mode text area colours each block of
// lines it shows; the two states carry an open long string or long comment
// from one block to the next.
class QXLuaCodeColorer {
public:
    // Comment state: 0 none, 1 line comment, 2 long comment.
    // String state: 0 none, 1 single-quoted, 2 double-quoted, 3 long string.
    // Colours text[from..to] inclusive; to is the newline ending the range
    // (not written) or the text length. Both states start at 0 for a text.
    static std::string colorLuaCode(const std::string& text, int from, int to, int& commentState, int& stringState);

    static bool isKeyword(const std::string& word);
    static bool isLibraryName(const std::string& word);
};
