#pragma once

#include "server/db/DBJsonSink.h"
#include "server/db/DBLoadBudget.h"
#include "server/db/DBValue.h"

#include <string>
#include <string_view>

// Text written by the escaped writer starts with this line. Readers of the
// old dialect skip everything before the first "{", so the line keeps the
// two dialects apart without making old text ambiguous: text without it is
// read exactly as before, escapes and all structural characters included.
inline constexpr std::string_view kDBJsonFormatLine = "QXJSON2\n";

struct DBJsonParseResult {
    DBValue::Ptr document;  // null on failure
    std::string error;
};

// Text starting with kDBJsonFormatLine is read with DBJsonReader; any other
// text with DBLegacyJsonReader (text without "{" gives an empty object).
// With a budget, the tree is charged to it as it is built (DBLoadBudget).
DBJsonParseResult parseJsonDocument(std::string_view text, DBLoadBudget* budget = nullptr);

// Standard JSON text (no format line) read with DBJsonReader: what a user
// edits and hands back.
DBJsonParseResult parsePlainJsonDocument(std::string_view text, DBLoadBudget* budget = nullptr);

// Whether the text is of the escaped dialect (what the writer writes now).
inline bool isEscapedJsonText(std::string_view text)
{
    return text.substr(0, kDBJsonFormatLine.size()) == kDBJsonFormatLine;
}

// kDBJsonFormatLine followed by the escaped JSON text of the tree. False when
// the tree is deeper than kDBMaxDepth.
bool writeJsonDocument(const DBValue& root, std::string& out);
// The same text handed to `sink` in blocks as it is written; the rest is
// left in `out`.
bool writeJsonDocument(const DBValue& root, std::string& out, DBJsonSink& sink);

// The JSON text alone, for people and other tools.
bool writePlainJson(const DBValue& root, std::string& out, bool pretty = false);
