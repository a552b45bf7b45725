/*
 * Turns a journal record into payload bytes and back. Encoding writes the kind, the stamp and then
 * the fields of that kind in a fixed order; decoding walks the same order with a cursor that
 * refuses to step past the end, so the two switches must change together. Decoded texts are views
 * into the payload, not copies. Peeking stops after the first nine bytes, which are laid out alike
 * for every kind.
 */
#include "server/db/DBJournalRecord.h"

#include "server/db/DBByteOrder.h"

namespace {

// Reads fields front to back, failing (and staying failed) past the end.
class Fields {
public:
    explicit Fields(std::string_view bytes) : mBytes(bytes) {}

    bool number(uint64_t& value, int size)
    {
        // take() has already moved mPos past the field, so its bytes begin at mPos - size.
        if (!take(static_cast<size_t>(size)))
            return false;
        value = DBByteOrder::get(reinterpret_cast<const uint8_t*>(mBytes.data() + mPos - size), size);
        return true;
    }
    bool text(std::string_view& value)
    {
        uint64_t length = 0;
        if (!number(length, 4) || !take(length))
            return false;
        value = mBytes.substr(mPos - length, length);
        return true;
    }
    std::string_view rest()
    {
        const std::string_view r = mBytes.substr(mPos);
        mPos = mBytes.size();
        return r;
    }
    bool atEnd() const { return mPos == mBytes.size(); }
    size_t left() const { return mBytes.size() - mPos; }

private:
    bool take(uint64_t n)
    {
        // Compared with what is left and not as mPos + n, which could wrap for a large length read
        // from the payload; mPos never passes the size, so the subtraction cannot.
        if (n > mBytes.size() - mPos)
            return false;
        mPos += static_cast<size_t>(n);
        return true;
    }

    std::string_view mBytes;
    size_t mPos = 0;
};

void putText(std::string& out, std::string_view text)
{
    DBByteOrder::put(out, text.size(), 4);
    out.append(text);
}

}  // namespace

void DBJournalRecord::encode(std::string& out) const
{
    DBByteOrder::put(out, kind, 1);
    DBByteOrder::put(out, seq, 8);
    switch (kind) {
    case Append:
        putText(out, collection);
        // The document carries no length: it runs to the payload's end, so it must stay the last
        // field. A 2-byte collection name and a 10-byte document give 1 + 8 + 4 + 2 + 10 = 25
        // bytes.
        out.append(document);
        break;
    case Replace:
        putText(out, collection);
        putText(out, document);
        DBByteOrder::put(out, places.size(), 4);
        for (const Place& place : places) {
            DBByteOrder::put(out, place.index, 8);
            putText(out, place.id);
        }
        break;
    case Remove:
        putText(out, collection);
        DBByteOrder::put(out, places.size(), 4);
        for (const Place& place : places)
            DBByteOrder::put(out, place.index, 8);
        break;
    case Folded:
        base.encode(out);
        DBByteOrder::put(out, foldedBelow, 8);
        break;
    }
}

bool DBJournalRecord::peek(std::string_view payload, Kind& kind, uint64_t& seq)
{
    Fields in(payload);
    uint64_t k = 0;
    // The range test relies on kinds numbered without gaps from Append to Folded; a new kind has
    // to extend it.
    if (!in.number(k, 1) || !in.number(seq, 8) || k < Append || k > Folded)
        return false;
    kind = static_cast<Kind>(k);
    return true;
}

bool DBJournalRecord::decode(std::string_view payload)
{
    Fields in(payload);
    uint64_t k = 0;
    if (!in.number(k, 1) || !in.number(seq, 8))
        return false;
    places.clear();
    uint64_t count = 0;
    switch (k) {
    case Append:
        kind = Append;
        if (!in.text(collection))
            return false;
        document = in.rest();
        return true;
    case Replace:
        kind = Replace;
        // Each place takes at least 12 bytes: a count past what the payload
        // can hold is damage, refused before anything is sized by it.
        if (!in.text(collection) || !in.text(document) || !in.number(count, 4) || count > in.left() / 12)
            return false;
        places.resize(static_cast<size_t>(count));
        for (Place& place : places)
            if (!in.number(place.index, 8) || !in.text(place.id))
                return false;
        return in.atEnd();
    case Remove:
        kind = Remove;
        // A place is 8 bytes here, so 20 bytes left allow a count of 2 at most.
        if (!in.text(collection) || !in.number(count, 4) || count > in.left() / 8)
            return false;
        places.resize(static_cast<size_t>(count));
        for (Place& place : places)
            if (!in.number(place.index, 8))
                return false;
        return in.atEnd();
    case Folded: {
        kind = Folded;
        // Both fixed fields must be present before they are read through raw pointers; the
        // comparison at the end then refuses a longer payload.
        if (in.left() < DBBaseId::kEncodedSize + 8)
            return false;
        const std::string_view rest = in.rest();
        base = DBBaseId::decode(reinterpret_cast<const uint8_t*>(rest.data()));
        foldedBelow = DBByteOrder::get(reinterpret_cast<const uint8_t*>(rest.data()) + DBBaseId::kEncodedSize, 8);
        return rest.size() == DBBaseId::kEncodedSize + 8;
    }
    default:
        return false;
    }
}
