// Database JSON in the old unescaped dialect: any text loads without a fault
// (only too deep nesting is refused), and whatever tree it gives is one the
// current writer saves and reads back unchanged.
#include "DBRoundTrip.h"

#include "server/db/DBLegacyJsonReader.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Text with the format line belongs to the other target.
    if (text.substr(0, kDBJsonFormatLine.size()) == kDBJsonFormatLine)
        return 0;

    const DBJsonParseResult result = parseJsonDocument(text);
    FUZZ_CHECK((result.document == nullptr) != result.error.empty());
    if (result.document) {
        FUZZ_CHECK(result.document->type() == DBValue::Object);
        checkWriteReadBack(*result.document);
    }

    // Scripts hand arrays of JSON text to the reader directly.
    DBLegacyJsonReader reader(text);
    DBValue array(DBValue::Array);
    const size_t offset = size / 3;
    const size_t consumed = reader.parseInto(offset, array);
    FUZZ_CHECK(consumed <= size - offset);
    FUZZ_CHECK(treeDepth(array) <= kDBMaxDepth);
    // Below a root object the array is one level deeper than it was read.
    if (!reader.failed() && treeDepth(array) < kDBMaxDepth) {
        DBValue root(DBValue::Object);
        root.insertMember("a", array.clone());
        checkWriteReadBack(root);
    }
    return 0;
}
