// Database JSON in the escaped dialect: any text is read or refused with a
// reason, and an accepted tree survives a write and a re-read unchanged.
#include "DBRoundTrip.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const DBJsonParseResult plain = parsePlainJsonDocument(text);
    FUZZ_CHECK((plain.document == nullptr) != plain.error.empty());
    if (plain.document) {
        FUZZ_CHECK(plain.document->type() == DBValue::Object);
        checkWriteReadBack(*plain.document);
    }

    // The same text behind the format line takes the file reader's path.
    std::string file(kDBJsonFormatLine);
    file.append(text);
    const DBJsonParseResult fromFile = parseJsonDocument(file);
    FUZZ_CHECK((fromFile.document == nullptr) == (plain.document == nullptr));
    if (plain.document)
        FUZZ_CHECK(plain.document->deepEquals(*fromFile.document));
    return 0;
}
