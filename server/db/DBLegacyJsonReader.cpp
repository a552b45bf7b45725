/*
 * Parses the old JSON dialect in one recursive pass, character by character, into a DBValue tree.
 * Each parseInto call fills one container: characters gather in key or value until a comma or
 * closing bracket turns them into a scalar, and an opening bracket starts a nested call. Text and
 * list growth are charged to the optional budget before the memory is taken. A failure is carried
 * in mError, which the outer call checks after each nested one.
 */
#include "server/db/DBLegacyJsonReader.h"

#include "server/db/DBFootprint.h"
#include "server/db/DBLoadBudget.h"
#include "server/db/DBValue.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The verdict on the characters gathered since the last reset: a first digit, minus or dot starts
// a number, and a later letter ends it until the next reset, so 12a stays text.
enum NumberState { NotStarted = 0, NumberSoFar = 1, NotANumber = 2 };

DBValue makeScalar(const std::string& buffer, bool quoted, int numberState)
{
    // Quotes are tested first, so "true" or "12" in quotes remains a string.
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

bool DBLegacyJsonReader::charge(size_t bytes)
{
    if (!mBudget || mBudget->take(bytes))
        return true;
    // An earlier message is kept, as it names the first cause. The shift turns bytes into whole
    // MiB: 67108864 becomes 64.
    if (mError.empty())
        mError = "the database is larger than its load budget (" + std::to_string(mBudget->limit() >> 20) +
                 " MiB for its tree)";
    return false;
}

template <typename List>
bool DBLegacyJsonReader::roomIn(List& list)
{
    if (list.size() < list.capacity())
        return true;
    const size_t entry = sizeof(typename List::value_type);
    const size_t capacity = std::max<size_t>(4, list.capacity() * 2);
    // The new block is charged while the old one is still held, because reserve needs both at
    // once. A full list of 4 charges 8 entries, then gives 4 back.
    if (!charge(DBFootprint::block(capacity * entry)))
        return false;
    const size_t oldBlock = DBFootprint::block(list.capacity() * entry);
    list.reserve(capacity);
    if (mBudget)
        mBudget->give(oldBlock);
    return true;
}

// Returns the characters consumed from offset, closing bracket included, which the outer call adds
// to its own position; on failure that is all the remaining text. Array elements gather in key,
// since no colon sets afterColon; an object fills key, then value.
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
    // The gathered list is charged as it grows and given back when it
    // goes; the object's own block is charged as it is made (past the
    // budget the reader has failed already, and the tree is dropped).
    struct Members {
        DBLegacyJsonReader& reader;
        DBValue& object;
        std::vector<DBMemberList::Entry> gathered;
        ~Members()
        {
            if (object.type() == DBValue::Object && !gathered.empty()) {
                reader.charge(DBFootprint::members(gathered.size()));
                object.members().insertAll(gathered.begin(), gathered.end());
            }
            if (reader.mBudget)
                reader.mBudget->give(DBFootprint::block(gathered.capacity() * sizeof(DBMemberList::Entry)));
        }
    } members{*this, container, {}};

    auto store = [&](const std::string& from) {
        if (!charge(DBFootprint::text(from) + (isArray ? 0 : DBFootprint::text(key))))
            return false;
        if (isArray) {
            if (!roomIn(container.elements()))
                return false;
            container.elements().push_back(makeScalar(from, quoted, numberState));
        } else {
            if (!roomIn(members.gathered))
                return false;
            members.gathered.emplace_back(key, makeScalar(from, quoted, numberState));
        }
        return true;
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
            // The child would sit at depth + 1, so kDBMaxDepth itself is still allowed, the same
            // limit DBJsonWriter keeps.
            if (depth >= kDBMaxDepth) {
                mError = "nesting deeper than " + std::to_string(kDBMaxDepth) + " levels";
                return mText.size() - offset;
            }
            const DBValue::Type kind = c == '{' ? DBValue::Object : DBValue::Array;
            // The new container is filled where it lies: nothing else goes
            // into this container's list until it is done.
            DBValue* target = nullptr;
            if (isArray) {
                if (!roomIn(container.elements()))
                    return mText.size() - offset;
                target = &container.elements().emplace_back(kind);
            } else {
                if (!charge(DBFootprint::text(key)) || !roomIn(members.gathered))
                    return mText.size() - offset;
                target = &members.gathered.emplace_back(key, DBValue(kind)).second;
            }
            // With key empty, the comma or bracket after the nested container stores nothing more.
            key.clear();
            i += parseInto(i, *target, depth + 1);
            // The nested call can fail as late as its Members destructor, which charges the
            // object's block, so the error is checked and not the count.
            if (failed())
                return mText.size() - offset;
            break;
        }
        case '"':
            inQuotes = !inQuotes;
            quoted = true;
            break;
        case ':':
            // Quotes and digits so far belonged to the key; without this reset, "a":1 would load 1
            // as a string.
            quoted = false;
            afterColon = true;
            numberState = NotStarted;
            break;
        case ',':
            if (!key.empty()) {
                if (!store(isArray ? key : value))
                    return mText.size() - offset;
                key.clear();
                value.clear();
            }
            reset();
            break;
        case ']':
            if (key.empty() || !isArray)
                return i - offset;
            // The last element has no comma after it, so it is stored here.
            if (!store(key))
                return mText.size() - offset;
            return i - offset;
        case '}':
            if (key.empty())
                return i - offset;
            if (!store(isArray ? key : value))
                return mText.size() - offset;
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
    // The text ended without a closing bracket. An item not yet followed by a comma is dropped:
    // a:1,b:2 keeps only a.
    return i - offset;
}
