#include "server/db/DBLegacyJsonReader.h"

#include "server/db/DBValue.h"

#include <cstdlib>
#include <vector>

namespace {

enum NumberState { NotStarted = 0, NumberSoFar = 1, NotANumber = 2 };

DBValue makeScalar(const std::string& buffer, bool quoted, int numberState)
{
    if (quoted)
        return DBValue::ofString(buffer);
    if (buffer == "true" || buffer == "false")
        return DBValue::ofBoolean(buffer == "true");
    if (buffer == "null")
        return DBValue();
    if (numberState == NumberSoFar)
        return DBValue::ofNumber(std::strtod(buffer.c_str(), nullptr));
    return DBValue::ofString(buffer);
}

}  // namespace

size_t DBLegacyJsonReader::parseInto(size_t offset, DBValue& container, int depth)
{
    std::string key;
    std::string value;
    bool inQuotes = false;
    bool afterColon = false;
    bool quoted = false;
    int numberState = NotStarted;
    const bool isArray = container.type() == DBValue::Array;
    // An object's members go in at once however this returns (a cut-short
    // text keeps what it completed): one sort instead of a shift of the
    // members per key when a large object comes out of order. Of repeated
    // keys the first stays, as when they went in one by one.
    struct Members {
        DBValue& object;
        std::vector<DBMemberList::Entry> gathered;
        ~Members()
        {
            if (object.type() == DBValue::Object)
                object.members().insertAll(gathered.begin(), gathered.end());
        }
    } members{container, {}};

    auto store = [&](const std::string& from) {
        if (isArray)
            container.elements().push_back(makeScalar(from, quoted, numberState));
        else
            members.gathered.emplace_back(key, makeScalar(from, quoted, numberState));
    };
    auto reset = [&] {
        quoted = false;
        numberState = NotStarted;
        afterColon = false;
    };

    size_t i = offset;
    while (i < mText.size()) {
        const char c = mText[i++];
        switch (c) {
        case ' ':
            if (inQuotes)
                (afterColon ? value : key) += c;
            break;
        case '\t':
        case '\r':
        case '\n':
            break;
        case '{':
        case '[': {
            if (depth >= kDBMaxDepth) {
                mError = "nesting deeper than " + std::to_string(kDBMaxDepth) + " levels";
                return mText.size() - offset;
            }
            const DBValue::Type kind = c == '{' ? DBValue::Object : DBValue::Array;
            // The new container is filled where it lies: nothing else goes
            // into this container's list until it is done.
            DBValue* target = nullptr;
            if (isArray)
                target = &container.elements().emplace_back(kind);
            else
                target = &members.gathered.emplace_back(key, DBValue(kind)).second;
            key.clear();
            i += parseInto(i, *target, depth + 1);
            if (failed())
                return mText.size() - offset;
            break;
        }
        case '"':
            inQuotes = !inQuotes;
            quoted = true;
            break;
        case ':':
            quoted = false;
            afterColon = true;
            numberState = NotStarted;
            break;
        case ',':
            if (!key.empty()) {
                store(isArray ? key : value);
                key.clear();
                value.clear();
            }
            reset();
            break;
        case ']':
            if (key.empty() || !isArray)
                return i - offset;
            store(key);
            return i - offset;
        case '}':
            if (key.empty())
                return i - offset;
            store(isArray ? key : value);
            return i - offset;
        case '-':
        case '.':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            if (numberState == NotStarted)
                numberState = NumberSoFar;
            (afterColon ? value : key) += c;
            break;
        default:
            if (numberState == NumberSoFar)
                numberState = NotANumber;
            (afterColon ? value : key) += c;
            break;
        }
    }
    return i - offset;
}
