/*
 * Turns a stretch of Lua source into text with inline colour mark-up, in one forward pass over its
 * bytes. The pass copies each byte to the output and opens or closes colour spans as strings,
 * comments, operators, numbers and words begin and end. Words are written plain first and
 * rewritten in colour once their end is known, by lookup in two fixed word sets. The string and
 * comment states belong to the caller, so a block comment or long string can run on from one call
 * into the next.
 */
#include "ui/QXLuaCodeColorer.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "win32/AnsiText.h"

namespace {

const char* const kKeywordColor = "#c0x007fdf,";
const char* const kLibraryColor = "#c0xdf007f,";
const char* const kStringColor = "#c0x009f7f,";
const char* const kCommentColor = "#c0x7f7f7f,";
const char* const kOperatorColor = "#c0x7fbf00,";
const char* const kNumberColor = "#c0xbf7f00,";

// Built on the first call and shared by later ones. Lookups are exact and case-sensitive, so End
// is no keyword.
const std::unordered_set<std::string>& keywords()
{
    static const std::unordered_set<std::string> words = {
        "and",   "or",    "not",    "break", "return", "if",       "elseif", "else", "then",  "end", "do",
        "while", "until", "repeat", "for",   "in",     "function", "local",  "true", "false", "nil"};
    return words;
}

const std::unordered_set<std::string>& libraryNames()
{
    // Module and function names share one flat set, and each word is looked up alone: in
    // string.format both words are coloured separately, and a script's own variable named date is
    // coloured too.
    static const std::unordered_set<std::string> words = {
        "coroutine",    "ipairs",     "pairs",     "print",   "create",     "resume",       "running",    "status",
        "wrap",         "yield",      "table",     "concat",  "foreach",    "foreachi",     "getn",       "maxn",
        "insert",       "remove",     "setn",      "sort",    "io",         "close",        "flush",      "input",
        "lines",        "open",       "output",    "popen",   "read",       "tmpfile",      "type",       "write",
        "seek",         "setvbuf",    "os",        "clock",   "date",       "difftime",     "execute",    "exit",
        "getenv",       "rename",     "setlocale", "time",    "tmpname",    "string",       "byte",       "char",
        "dump",         "find",       "format",    "gfind",   "gmatch",     "gsub",         "len",        "lower",
        "match",        "rep",        "reverse",   "sub",     "upper",      "math",         "abs",        "acos",
        "asin",         "atan2",      "atan",      "ceil",    "cosh",       "cos",          "deg",        "exp",
        "floor",        "fmod",       "frexp",     "ldexp",   "log10",      "log",          "max",        "min",
        "modf",         "pow",        "rad",       "random",  "randomseed", "sinh",         "sin",        "sqrt",
        "tanh",         "tan",        "debug",     "getfenv", "gethook",    "getinfo",      "getlocal",   "getregistry",
        "getmetatable", "getupvalue", "setfenv",   "sethook", "setlocal",   "setmetatable", "setupvalue", "traceback",
        "package",      "loadlib",    "seeall",    "module",  "require",    "assert"};
    return words;
}

bool isOperatorChar(unsigned char c)
{
    // strchr also matches the terminating zero, so without the first test the 0 read at the text's
    // end would count as an operator. The dot is left out because its role depends on whether a
    // number is open.
    return c != 0 && std::strchr(",/<>?;:-=+[]{}\\|~!@#$%^&*()", c) != nullptr;
}

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool startsWord(unsigned char c)
{
    // Bytes from 0x80 up count as letters, which keeps double-byte characters inside words. The
    // parameter is unsigned because a signed char would never reach 0x80.
    return c == '_' || isAsciiLetter(c) || c >= 0x80;
}

bool isWordByte(unsigned char c)
{
    return startsWord(c) || isDigit(c);
}

bool isNumberByte(unsigned char c)
{
    // Takes in hex digits and x, so 0xFF stays one number; the e of 1e5 passes as a hex digit.
    return isDigit(c) || c == '.' || c == 'x' || c == 'X' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The word's bytes are the last ones written: a known word is written again
// inside its colour span.
void recolourWord(std::string& out, const std::string& word)
{
    const char* colour = nullptr;
    if (QXLuaCodeColorer::isKeyword(word))
        colour = kKeywordColor;
    else if (QXLuaCodeColorer::isLibraryName(word))
        colour = kLibraryColor;
    if (!colour || out.size() < word.size())
        return;
    // For end, the three plain bytes are dropped and #c0x007fdf,end#C takes their place. This
    // works only while nothing has been written after the word.
    out.erase(out.size() - word.size());
    out += colour;
    out += word;
    out += "#C";
}

}  // namespace

bool QXLuaCodeColorer::isKeyword(const std::string& word)
{
    return keywords().count(word) != 0;
}

bool QXLuaCodeColorer::isLibraryName(const std::string& word)
{
    return libraryNames().count(word) != 0;
}

// Both ends of the range are inclusive, after from is raised to 0 and to is lowered to the text's
// length. commentState is 0 for none, 1 for a line comment, 2 for a block comment; stringState is
// 0 for none, 1 for single quotes, 2 for double quotes, 3 for a long bracket. Both are read on
// entry and left updated for the next call.
std::string QXLuaCodeColorer::colorLuaCode(const std::string& text, int from, int to, int& commentState,
                                           int& stringState)
{
    const int length = static_cast<int>(text.size());
    from = std::max(0, from);
    to = std::min(to, length);
    std::string out;
    // A long string or block comment still open from an earlier call needs its colour opened
    // again, since the output starts empty.
    if (stringState == 3)
        out = kStringColor;
    else if (commentState == 2)
        out = kCommentColor;
    out.reserve(static_cast<std::size_t>(std::max(0, to - from + 1)) * 2 + out.size());
    // The second bytes of double-byte characters: they may look like
    // operators ('@', '\\', brackets) but belong to their lead byte, which
    // counts as a word byte; mark-up never goes between the two.
    std::vector<bool> second(static_cast<std::size_t>(std::max(0, to - from + 1)), false);
    if (from < length) {
        for (std::size_t j = Win32Shim_CharStart(text, static_cast<std::size_t>(from));
             j < static_cast<std::size_t>(to) && j < text.size();) {
            const std::size_t size = Win32Shim_CharSize(text, j);
            // The walk may begin on a character that starts before from, so the index is checked
            // against both ends before it is used.
            if (size > 1 && j + 1 >= static_cast<std::size_t>(from) && j + 1 <= static_cast<std::size_t>(to))
                second[j + 1 - static_cast<std::size_t>(from)] = true;
            j += size;
        }
    }
    auto isSecond = [&](int i) { return i >= from && i <= to && second[static_cast<std::size_t>(i - from)]; };
    // Outside the text this gives 0, which is no word, operator or number byte, so the pass at the
    // text's length closes those runs.
    auto raw = [&](int i) -> unsigned char { return i >= 0 && i < length ? static_cast<unsigned char>(text[i]) : 0; };
    // Looking back, a second byte is no operator: it reads as a word byte.
    auto at = [&](int i) -> unsigned char { return isSecond(i) ? 0x80 : raw(i); };
    int wordStart = -1;
    bool operatorRun = false;
    bool number = false;
    for (int i = from; i <= to; ++i) {
        if (isSecond(i)) {
            out += static_cast<char>(raw(i));
            continue;
        }
        const unsigned char c = at(i);
        bool justOpened = false;
        if (commentState == 0 && stringState == 0) {
            if (c == '\'' || c == '"') {
                stringState = c == '\'' ? 1 : 2;
                out += kStringColor;
                justOpened = true;
                operatorRun = false;
            } else if (c == '[' && i > from && at(i - 1) == '[') {
                stringState = 3;
                // The first bracket is already written, so it is taken back and put after the
                // string colour; the second follows in the common write below. The dashes of a
                // comment are handled the same way.
                out.pop_back();
                out += kStringColor;
                out += '[';
                operatorRun = false;
            } else if (c == '-' && i > from && at(i - 1) == '-') {
                commentState = 1;
                out.pop_back();
                out += kCommentColor;
                out += '-';
                operatorRun = false;
            }
        }
        // The span closes before the line break is written, and with the state back at 0 the
        // newline goes on through the plain-code steps below.
        if (commentState == 1 && stringState == 0 && c == '\n') {
            commentState = 0;
            out += "#C";
        }
        if (commentState == 0 && (stringState == 1 || stringState == 2) && c == '\n') {
            stringState = 0;
            out += "#C";
        }
        // By the second bracket of --[[ the dashes have already set state 1, which also kept the
        // brackets from opening a long string. The position test keeps all four bytes inside the
        // range.
        if (commentState == 1 && stringState == 0 && c == '[' && i > from + 2 && at(i - 1) == '[' && at(i - 2) == '-' &&
            at(i - 3) == '-') {
            commentState = 2;
        } else if (commentState == 0 && stringState == 0) {
            // A letter straight after a digit starts no word, so the x of 0x1F stays with its
            // number.
            if (wordStart < 0 && startsWord(c) && (i == from || !isWordByte(at(i - 1))))
                wordStart = i;
            // Must come before the operator mark-up and before c is written, while the word's
            // bytes are still the last in the output.
            if (wordStart >= 0 && !isWordByte(c)) {
                recolourWord(out, text.substr(static_cast<std::size_t>(wordStart),
                                              static_cast<std::size_t>(std::min(i, length) - wordStart)));
                wordStart = -1;
            }
            // Inside a number the dot belongs to it, as in 3.14; elsewhere, as in a.b, it is an
            // operator.
            const bool operatorByte = isOperatorChar(c) || (c == '.' && !number);
            if (!operatorRun && operatorByte) {
                out += kOperatorColor;
                operatorRun = true;
                number = false;
            } else if (operatorRun && !operatorByte) {
                out += "#C";
                operatorRun = false;
            }
            // Digits inside a word open no number, so log10 stays whole and is found as a library
            // name.
            if (!number && wordStart < 0 && isDigit(c)) {
                out += kNumberColor;
                number = true;
            } else if (number && !isNumberByte(c)) {
                out += "#C";
                number = false;
            }
        }
        // The position at the text's length stands for its end: nothing of
        // it is written.
        if (i < length) {
            if (c == '\n') {
                // A newline at to itself is not written, so a range ending on its line break
                // yields no trailing #n.
                if (i != to)
                    out += "#n";
            } else if (c == '#') {
                // A single # would begin mark-up, so it is doubled.
                out += "##";
            } else {
                out += static_cast<char>(c);
            }
        }
        // A word that runs up to the last position before to is closed here, after its final byte
        // is written.
        if (commentState == 0 && stringState == 0 && wordStart >= 0 && i == to - 1) {
            recolourWord(out, text.substr(static_cast<std::size_t>(wordStart),
                                          static_cast<std::size_t>(std::min(to, length) - wordStart)));
            wordStart = -1;
        }
        // Closing is tested after the write, so the closing brackets or quote keep the span's
        // colour.
        if (commentState == 2 && c == ']' && i > from && at(i - 1) == ']') {
            commentState = 0;
            // Without justOpened the opening quote would count as its own closing one in this same
            // pass.
            out += "#C";
        } else if (stringState == 1 && !justOpened && c == '\'') {
            stringState = 0;
            out += "#C";
        } else if (stringState == 2 && !justOpened && c == '"') {
            stringState = 0;
            out += "#C";
        } else if (stringState == 3 && c == ']' && i > from && at(i - 1) == ']') {
            stringState = 0;
            out += "#C";
        }
    }
    return out;
}
