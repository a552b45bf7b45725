/*
 * Chooses the reader for a text by its first bytes, and puts the format line before the text it
 * writes for storage. A parse succeeded when the document is not null; the error text is filled
 * only on failure. The plain variants neither expect nor write the format line.
 */
#include "server/db/DBJson.h"

#include "server/db/DBJsonReader.h"
#include "server/db/DBJsonWriter.h"
#include "server/db/DBLegacyJsonReader.h"

DBJsonParseResult parsePlainJsonDocument(std::string_view text, DBLoadBudget* budget)
{
    DBJsonParseResult result;
    DBJsonReader reader(text, budget);
    result.document = reader.parseDocument();
    if (!result.document)
        result.error = reader.error();
    return result;
}

DBJsonParseResult parseJsonDocument(std::string_view text, DBLoadBudget* budget)
{
    // The reader gets the text behind the 8-byte line, so offsets in its errors count from there.
    if (isEscapedJsonText(text))
        return parsePlainJsonDocument(text.substr(kDBJsonFormatLine.size()), budget);

    // The old reader saw C strings: nothing after a NUL byte counted.
    text = text.substr(0, text.find('\0'));
    DBJsonParseResult result;
    result.document = DBValue::makeObject();
    const size_t brace = text.find('{');
    if (brace == std::string_view::npos)
        return result;
    DBLegacyJsonReader reader(text, budget);
    reader.parseInto(brace + 1, *result.document);
    if (reader.failed()) {
        // The legacy reader fills the object as it goes, so a tree read halfway is dropped here.
        result.document.reset();
        result.error = reader.error();
    }
    return result;
}

bool writeJsonDocument(const DBValue& root, std::string& out)
{
    out.append(kDBJsonFormatLine);
    return DBJsonWriter(out).write(root);
}

bool writeJsonDocument(const DBValue& root, std::string& out, DBJsonSink& sink)
{
    out.append(kDBJsonFormatLine);
    return DBJsonWriter(out, sink).write(root);
}

bool writePlainJson(const DBValue& root, std::string& out, bool pretty)
{
    return DBJsonWriter(out, pretty).write(root);
}
