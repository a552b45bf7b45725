/*
 * Reads, edits and writes INI text kept as one byte block plus records of offsets into it. A parse
 * goes over its lines twice: Parser::Count sizes the storage, then Parser feeds addSection and
 * setPair, which the editing calls use too. Bytes that edits leave unused are counted in
 * mDeadBytes until compactIfWasteful copies the live ones to a new block. Freed section and pair
 * records go on free lists, and their ids are used again. The indexes hash text read through the
 * records, so a record must still hold its name or key while its entry is added or erased.
 */
#include "core/QXConfigFile.h"

#include "core/QXByteArray.h"
#include "core/QXKeyedHash.h"
#include "core/QXStringVector.h"

#include <algorithm>
#include <functional>
#include <new>

// Walks lines in order with the current section, as the format reads them:
// a header of three or more bytes opens (or reopens) its section, a shorter
// one closes the current section, and a key line stores its pair while a
// section is open.
class QXConfigFile::Parser {
public:
    explicit Parser(QXConfigFile& file) : mFile(file) {}

    void line(std::string_view line)
    {
        if (isHeader(line)) {
            // "[ab]" opens section "ab"; "[]" has no name and closes the current one, so the keys
            // after it are dropped until the next named header.
            mCurrent = line.size() < 3 ? kNone : mFile.addSection(line.substr(1, line.size() - 2));
            return;
        }
        // Split at the first equals sign: "a=b=c" stores "b=c" under "a". "a=" stores an empty
        // value, while "=b" has no key and is dropped.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0 || mCurrent == kNone)
            return;
        mFile.setPair(mCurrent, line.substr(0, eq), line.substr(eq + 1));
    }

    // What the lines may add at most, so that every block is taken once.
    struct Count {
        size_t sections = 0;
        size_t pairs = 0;
        size_t bytes = 0;
        void line(std::string_view line)
        {
            if (isHeader(line)) {
                ++sections;
                // Enough for the stored name and its NUL: "[ab]" counts 4 bytes and stores 3.
                bytes += line.size();
            } else if (line.find('=') != std::string_view::npos) {
                ++pairs;
                // The equals sign's byte pays for the NUL after the key and the extra one for the
                // NUL after the value: "a=1" counts 4 and stores 4.
                bytes += line.size() + 1;
            }
        }
    };

private:
    QXConfigFile& mFile;
    uint32_t mCurrent = kNone;
};

namespace {

// Readers drop every blank outside double quotes, so a text with a blank is
// written quoted to read back unchanged. A line end would end the line: a
// name a player typed as "Bob\r\n[admin]\r\nlevel=99" would read back as a
// section of its own, settings the next start takes. The format has no
// escape, so CR and LF are left out; everything else is written as is.
void appendWritten(std::string& out, std::string_view text)
{
    const bool quote = text.find(' ') != std::string_view::npos;
    if (quote)
        out += '"';
    for (size_t from = 0; from < text.size();) {
        // Copies the run up to the next CR or LF and steps over that byte. "a\r\nb" gives the runs
        // "a", an empty one and "b", so "ab" is written; without a line end the run reaches the
        // end of the text.
        const size_t end = std::min(text.find_first_of("\r\n", from), text.size());
        out.append(text.data() + from, end - from);
        from = end + 1;
    }
    if (quote)
        out += '"';
}

// Cleans every line of text cut by ends and hands the ones kept to each; the
// line buffer is reused, so no line costs an allocation of its own.
template <class Each>
void forEachCleanedLine(std::string_view text, QXTextLines::Ends ends, bool dropComments, Each each)
{
    // The buffer only grows, to the longest line met. The view handed to each points into it and
    // is overwritten by the next line, so a receiver has to copy what it keeps.
    std::string buffer;
    QXTextLines::forEachLine(text, ends, [&](std::string_view raw) {
        if (buffer.size() < raw.size())
            buffer.resize(raw.size());
        const std::string_view line(buffer.data(), QXTextLines::clean(raw, &buffer[0]));
        if (line.empty() || (dropComments && line.front() == '#'))
            return;
        each(line);
    });
}

// Room for one more element, growing geometrically: taken before anything
// changes, so that a failed allocation leaves the config as it was.
template <class Vector>
void roomForOneMore(Vector& vector)
{
    if (vector.size() == vector.capacity())
        vector.reserve(vector.empty() ? 8 : vector.size() * 2);
}

}  // namespace

bool QXConfigFile::isHeader(std::string_view line)
{
    return !line.empty() && line.front() == '[' && line.back() == ']';
}

size_t QXConfigFile::hashName(std::string_view name)
{
    return static_cast<size_t>(QXKeyedHash::of(name));
}

// Section ids start at 0, so one is added before the multiplication; otherwise section 0 would
// leave the key's hash as it was. The id goes in rather than the name, which lets setItem rename a
// section without touching its pairs' entries.
size_t QXConfigFile::hashKey(uint32_t section, std::string_view key)
{
    // The section mixed in, so that the same key in many sections spreads.
    return static_cast<size_t>(QXKeyedHash::of(key)) ^ (static_cast<size_t>(section) + 1) * 0x9E3779B97F4A7C15ull;
}

QXConfigFile::Span QXConfigFile::store(std::string_view bytes)
{
    // Offsets are 32-bit, so the block with the new bytes and their NUL may not pass UINT32_MAX.
    // The test subtracts from the limit because a sum could wrap where size_t is 32 bits wide.
    if (bytes.size() >= UINT32_MAX - mBytes.size())
        throw std::bad_alloc();
    Span span;
    span.at = static_cast<uint32_t>(mBytes.size());
    span.size = static_cast<uint32_t>(bytes.size());
    mBytes.append(bytes.data(), bytes.size());
    mBytes += '\0';
    return span;
}

void QXConfigFile::store(Pair& pair, std::string_view key, std::string_view value)
{
    // The first test must come first: it guarantees that the subtraction of the key's size and its
    // NUL in the second cannot wrap.
    if (key.size() >= UINT32_MAX - mBytes.size() || value.size() >= UINT32_MAX - mBytes.size() - key.size() - 1)
        throw std::bad_alloc();
    // The key may be one the block holds (a pair stored again for a longer
    // value): found again once the block has grown.
    const std::less<const char*> before;
    // Ordering unrelated pointers with the plain operators is unspecified, while std::less gives a
    // total order, so a key from outside the block can be tested as well.
    const bool held =
        !key.empty() && !before(key.data(), mBytes.data()) && before(key.data(), mBytes.data() + mBytes.size());
    const size_t keyAt = held ? static_cast<size_t>(key.data() - mBytes.data()) : 0;
    // Room for both first: a failed allocation stores neither.
    mBytes.reserve(mBytes.size() + key.size() + value.size() + 2);
    if (held)
        key = std::string_view(mBytes.data() + keyAt, key.size());
    pair.at = static_cast<uint32_t>(mBytes.size());
    pair.keySize = static_cast<uint32_t>(key.size());
    pair.valueSize = static_cast<uint32_t>(value.size());
    mBytes.append(key.data(), key.size());
    mBytes += '\0';
    mBytes.append(value.data(), value.size());
    mBytes += '\0';
}

// Moves every live name, key and value, so pointers from getItemVal go stale, while ids, links and
// index entries stay good. Blocks with under 4096 dead bytes are left alone; beyond that, half
// must be dead: a block of 10000 bytes is copied at 5000 dead bytes but not at 4999.
void QXConfigFile::compactIfWasteful()
{
    if (mDeadBytes < 4096 || mDeadBytes * 2 < mBytes.size())
        return;
    std::string kept;
    // Exactly the live bytes. The appends below then need no further allocation, so nothing can
    // fail once offsets have begun to point into the new block.
    kept.reserve(mBytes.size() - mDeadBytes);
    auto move = [&](Span& span) {
        const uint32_t at = static_cast<uint32_t>(kept.size());
        kept.append(mBytes, span.at, span.size + 1);
        span.at = at;
    };
    // Walking mOrder and each section's chain reaches the live records only; freed ones are in
    // neither and have no bytes to move.
    for (uint32_t id : mOrder) {
        Section& section = mSections[id];
        move(section.name);
        for (uint32_t p = section.first; p != kNone; p = mPairs[p].next) {
            Pair& pair = mPairs[p];
            const uint32_t at = static_cast<uint32_t>(kept.size());
            kept.append(mBytes, pair.at, size_t(pair.keySize) + pair.valueSize + 2);
            pair.at = at;
        }
    }
    mBytes.swap(kept);
    mDeadBytes = 0;
}

uint32_t QXConfigFile::findSection(std::string_view name) const
{
    // Different names can share a hash, so the stored name decides.
    return mSectionIndex.find(hashName(name), [&](uint32_t id) { return text(mSections[id].name) == name; });
}

uint32_t QXConfigFile::findPair(uint32_t section, std::string_view key) const
{
    return mPairIndex.find(hashKey(section, key), [&](uint32_t id) {
        const Pair& pair = mPairs[id];
        // The same key may stand in several sections, so both the section and the key have to
        // match.
        return pair.section == section && keyOf(pair) == key;
    });
}

// Answers the id of the section called name, making it at the end of the order if needed. A header
// repeated later in a file therefore adds to the first section of that name.
uint32_t QXConfigFile::addSection(std::string_view name)
{
    const uint32_t found = findSection(name);
    if (found != kNone)
        return found;
    // Room first, so that a failed allocation leaves no half-made section.
    mOrder.reserve(mOrder.size() + 1);
    if (mFreeSection == kNone) {
        // Ids are positions in mSections, and kNone means no section, so the count stops before an
        // id could equal it.
        if (mSections.size() >= kNone - 1)
            throw std::bad_alloc();
        roomForOneMore(mSections);
    }
    mSectionIndex.reserve(mSectionIndex.size() + 1, [&](uint32_t id) { return hashName(text(mSections[id].name)); });
    const Span stored = store(name);
    uint32_t id;
    if (mFreeSection != kNone) {
        id = mFreeSection;
        // A free record keeps the next free id in first; it has to be read before the record is
        // reset.
        mFreeSection = mSections[id].first;
        mSections[id] = Section();
    } else {
        id = static_cast<uint32_t>(mSections.size());
        mSections.emplace_back();
    }
    // Set before the insert, whose callback may ask for the name of any id in the index.
    mSections[id].name = stored;
    mSectionIndex.insert(hashName(name), id, [&](uint32_t s) { return hashName(text(mSections[s].name)); });
    mOrder.push_back(id);
    return id;
}

// The value of a known key is replaced without changing its place in the section; a new key goes
// to the end. Any call may move the block, so offsets rather than pointers are kept across it.
void QXConfigFile::setPair(uint32_t section, std::string_view key, std::string_view value)
{
    const uint32_t found = findPair(section, key);
    if (found != kNone) {
        Pair& pair = mPairs[found];
        if (value.size() <= pair.valueSize) {
            // In place: the bytes after the new end are dead until the next
            // compaction.
            char* at = &mBytes[valueAt(pair)];
            std::copy(value.begin(), value.end(), at);
            at[value.size()] = '\0';
            // Only the cut-off tail is dead, as the old NUL's place is covered by the smaller
            // size: a value going from 10 bytes to 3 leaves 7. A later release counts the rest
            // from the new valueSize, so no byte is counted twice.
            mDeadBytes += pair.valueSize - value.size();
            pair.valueSize = static_cast<uint32_t>(value.size());
        } else {
            // The key moves with the value: they sit in one run.
            Pair moved = pair;
            store(moved, keyOf(pair), value);
            release(pair);
            pair = moved;
        }
        compactIfWasteful();
        return;
    }
    auto hashOf = [&](uint32_t id) { return hashKey(mPairs[id].section, keyOf(mPairs[id])); };
    if (mFreePair == kNone) {
        if (mPairs.size() >= kNone - 1)
            throw std::bad_alloc();
        roomForOneMore(mPairs);
    }
    mPairIndex.reserve(mPairIndex.size() + 1, hashOf);
    Pair stored;
    store(stored, key, value);
    uint32_t id;
    if (mFreePair != kNone) {
        id = mFreePair;
        mFreePair = mPairs[id].next;
    } else {
        id = static_cast<uint32_t>(mPairs.size());
        mPairs.emplace_back();
    }
    Pair& pair = mPairs[id];
    // This assignment clears the links, including the free-list link that mFreePair was read from,
    // so section and prev are filled in after it.
    pair = stored;
    pair.section = section;
    Section& owner = mSections[section];
    pair.prev = owner.last;
    if (owner.last == kNone)
        owner.first = id;
    else
        mPairs[owner.last].next = id;
    owner.last = id;
    // Last, because the callback hashes a pair by its section and key, which must both be in the
    // record by now.
    mPairIndex.insert(hashKey(section, key), id, hashOf);
}

// Puts a pair on the free list but does not unlink it from its section: the caller either mends
// the neighbours' links or drops the whole chain.
void QXConfigFile::freePair(uint32_t id)
{
    Pair& pair = mPairs[id];
    // The hash is computed from the stored key and section, so the entry goes before the record is
    // reset.
    mPairIndex.erase(hashKey(pair.section, keyOf(pair)), id,
                     [&](uint32_t p) { return hashKey(mPairs[p].section, keyOf(mPairs[p])); });
    release(pair);
    pair = Pair();
    pair.next = mFreePair;
    mFreePair = id;
}

void QXConfigFile::reserve(size_t sections, size_t pairs)
{
    mSections.reserve(mSections.size() + sections);
    mOrder.reserve(mOrder.size() + sections);
    mPairs.reserve(mPairs.size() + pairs);
    mSectionIndex.reserve(mSectionIndex.size() + sections,
                          [&](uint32_t id) { return hashName(text(mSections[id].name)); });
    mPairIndex.reserve(mPairIndex.size() + pairs,
                       [&](uint32_t id) { return hashKey(mPairs[id].section, keyOf(mPairs[id])); });
}

// Adds to what the config already holds: existing sections gain keys and known keys take the new
// values, while url and extra are replaced. Call clearItems first for a fresh start.
void QXConfigFile::parse(const std::vector<std::string>& lines, const std::string& fromUrl,
                         const std::string& extraText)
{
    url = fromUrl;
    extra = extraText;
    Parser::Count count;
    // The counts are upper limits, since repeated headers, repeated keys and keys outside a
    // section add less than they are counted for.
    for (const std::string& line : lines)
        count.line(line);
    reserve(count.sections, count.pairs);
    mBytes.reserve(mBytes.size() + count.bytes);
    Parser parser(*this);
    for (const std::string& line : lines)
        parser.line(line);
}

void QXConfigFile::parse(const QXStringVector& lines, const std::string& fromUrl, const std::string& extraText)
{
    parse(lines.items(), fromUrl, extraText);
}

void QXConfigFile::parse(const QXTextLines& lines, const std::string& fromUrl, const std::string& extraText)
{
    url = fromUrl;
    extra = extraText;
    Parser::Count count;
    for (std::string_view line : lines)
        count.line(line);
    reserve(count.sections, count.pairs);
    mBytes.reserve(mBytes.size() + count.bytes);
    Parser parser(*this);
    for (std::string_view line : lines)
        parser.line(line);
}

bool QXConfigFile::parseText(std::string_view text, const std::string& fromUrl)
{
    if (text.size() > QXTextLines::kMaxTextBytes)
        return false;
    bool first = true;
    bool startsWithHeader = false;
    Parser::Count count;
    // This pass changes nothing in the config, so a refused text leaves its url, extra and pairs
    // as they were. The first line kept decides: "#x", then "[a]" is accepted, but "k=1", then
    // "[a]" is not.
    forEachCleanedLine(text, QXTextLines::Ends::CrLf, true, [&](std::string_view line) {
        if (first)
            startsWithHeader = isHeader(line);
        first = false;
        count.line(line);
    });
    if (!startsWithHeader)
        return false;
    url = fromUrl;
    extra.clear();
    reserve(count.sections, count.pairs);
    mBytes.reserve(mBytes.size() + count.bytes);
    Parser parser(*this);
    // The lines are cleaned a second time because the first pass kept none of them.
    forEachCleanedLine(text, QXTextLines::Ends::CrLf, true, [&](std::string_view line) { parser.line(line); });
    return true;
}

// Unlike parseText, this form needs no leading header and sets url even when the text is too long.
// Lines with "#" are not skipped: "#a=1" inside a section is stored under the key "#a".
void QXConfigFile::parseLines(std::string_view text, const std::string& fromUrl)
{
    url = fromUrl;
    extra.clear();
    if (text.size() > QXTextLines::kMaxTextBytes)
        return;
    Parser::Count count;
    forEachCleanedLine(text, QXTextLines::Ends::Lf, false, [&](std::string_view line) { count.line(line); });
    reserve(count.sections, count.pairs);
    mBytes.reserve(mBytes.size() + count.bytes);
    Parser parser(*this);
    forEachCleanedLine(text, QXTextLines::Ends::Lf, false, [&](std::string_view line) { parser.line(line); });
}

void QXConfigFile::parseLines(QXByteArray& bytes, const std::string& fromUrl)
{
    const uint32_t position = bytes.getPosition();
    const uint32_t length = bytes.getLength();
    std::string_view text;
    if (bytes.data() && position < length && length <= bytes.capacity())
        text = std::string_view(reinterpret_cast<const char*>(bytes.data()) + position, length - position);
    parseLines(text, fromUrl);
    // The array counts as read to its end even if the text added nothing; a position already at or
    // past the length stays put.
    if (position < length)
        bytes.setPosition(length);
}

std::string QXConfigFile::toText() const
{
    std::string out;
    for (uint32_t id : mOrder) {
        const Section& section = mSections[id];
        out += '[';
        appendWritten(out, text(section.name));
        out += "]\r\n";
        for (uint32_t p = section.first; p != kNone; p = mPairs[p].next) {
            appendWritten(out, keyOf(mPairs[p]));
            out += '=';
            appendWritten(out, valueOf(mPairs[p]));
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

QXStringVector* QXConfigFile::getItems() const
{
    // One vector for all configs: the next call on any config overwrites it, and the caller must
    // not delete it.
    static QXStringVector sItems;
    sItems.clear();
    for (uint32_t id : mOrder)
        sItems.push(std::string(text(mSections[id].name)));
    return &sItems;
}

QXStringVector* QXConfigFile::getItemKeys(const std::string& name) const
{
    static QXStringVector sKeys;
    sKeys.clear();
    // An unknown section gives an empty vector, not null, just like a section without keys.
    const uint32_t id = findSection(name);
    if (id != kNone) {
        for (uint32_t p = mSections[id].first; p != kNone; p = mPairs[p].next)
            sKeys.push(std::string(keyOf(mPairs[p])));
    }
    return &sKeys;
}

bool QXConfigFile::hasItem(const std::string& name) const
{
    return findSection(name) != kNone;
}

bool QXConfigFile::addItem(const std::string& name)
{
    if (hasItem(name))
        return false;
    addSection(name);
    return true;
}

// index is the place the section has after the move, because it is taken out before it is put
// back. With A B C D, moving A to 2 gives B C A D. Answers false when the section is missing or
// already there.
bool QXConfigFile::sortItem(const std::string& name, int index)
{
    const uint32_t id = findSection(name);
    if (id == kNone)
        return false;
    const long from = mOrder.indexOf(id);
    if (from == index)
        return false;
    mOrder.erase(id);
    // Callers keep index within the list; clamp so a stray one cannot corrupt it.
    const int64_t to = std::clamp<int64_t>(index, 0, static_cast<int64_t>(mOrder.size()));
    mOrder.insert(static_cast<size_t>(to), id);
    return true;
}

// Renames a section, keeping its id, place and pairs. A new name already in use is refused, since
// the two sections would otherwise answer to one name.
bool QXConfigFile::setItem(const std::string& oldName, const std::string& newName)
{
    if (oldName == newName || hasItem(newName))
        return false;
    const uint32_t id = findSection(oldName);
    if (id == kNone)
        return false;
    auto hashOf = [&](uint32_t s) { return hashName(text(mSections[s].name)); };
    // Stored first, so a failed allocation here leaves the old name in force. The old entry is
    // then erased while the record still has the old name, and the new one is added once it has
    // the new.
    const Span stored = store(newName);
    mSectionIndex.erase(hashName(oldName), id, hashOf);
    release(mSections[id].name);
    mSections[id].name = stored;
    mSectionIndex.insert(hashName(newName), id, hashOf);
    compactIfWasteful();
    return true;
}

bool QXConfigFile::removeItem(const std::string& name)
{
    const uint32_t id = findSection(name);
    if (id == kNone)
        return false;
    for (uint32_t p = mSections[id].first; p != kNone;) {
        // Read before freePair, which reuses next for the free list; following it afterwards would
        // walk into free records.
        const uint32_t next = mPairs[p].next;
        freePair(p);
        p = next;
    }
    mSectionIndex.erase(hashName(name), id, [&](uint32_t s) { return hashName(text(mSections[s].name)); });
    release(mSections[id].name);
    mOrder.erase(id);
    mSections[id] = Section();
    mSections[id].first = mFreeSection;
    mFreeSection = id;
    compactIfWasteful();
    return true;
}

const char* QXConfigFile::getItemVal(const std::string& section, const std::string& key) const
{
    const uint32_t id = findSection(section);
    if (id == kNone)
        return nullptr;
    const uint32_t pair = findPair(id, key);
    // Points into the block, where the NUL after each value ends the text. An empty value gives an
    // empty string, so null still means a missing key.
    return pair == kNone ? nullptr : mBytes.data() + valueAt(mPairs[pair]);
}

// Adds the key if it is new but never the section: use addItem first.
bool QXConfigFile::setItemVal(const std::string& section, const std::string& key, const std::string& value)
{
    const uint32_t id = findSection(section);
    if (id == kNone)
        return false;
    setPair(id, key, value);
    return true;
}

bool QXConfigFile::removeItemVal(const std::string& section, const std::string& key)
{
    const uint32_t id = findSection(section);
    if (id == kNone)
        return false;
    const uint32_t pair = findPair(id, key);
    if (pair == kNone)
        return false;
    Section& owner = mSections[id];
    // Both links are read before freePair resets the record. Taking b from a, b, c joins a and c;
    // taking a section's only pair leaves first and last at kNone.
    const uint32_t before = mPairs[pair].prev;
    const uint32_t after = mPairs[pair].next;
    if (before == kNone)
        owner.first = after;
    else
        mPairs[before].next = after;
    if (after == kNone)
        owner.last = before;
    else
        mPairs[after].prev = before;
    freePair(pair);
    compactIfWasteful();
    return true;
}

// Swapping with empty temporaries gives the memory back, which clear() need not do. The free lists
// must be reset too, as their ids refer to records that are gone. url and extra stay.
void QXConfigFile::clearItems()
{
    std::string().swap(mBytes);
    mDeadBytes = 0;
    std::vector<Section>().swap(mSections);
    std::vector<Pair>().swap(mPairs);
    mOrder.clear();
    mFreeSection = kNone;
    mFreePair = kNone;
    mSectionIndex.clear();
    mPairIndex.clear();
}

// An index that is negative or past the end gives an item with an empty name and no values.
QXConfigFile::Item QXConfigFile::itemAt(int index) const
{
    Item item;
    if (index < 0 || static_cast<size_t>(index) >= mOrder.size())
        return item;
    const uint32_t id = mOrder.at(static_cast<size_t>(index));
    item.name = std::string(text(mSections[id].name));
    for (uint32_t p = mSections[id].first; p != kNone; p = mPairs[p].next)
        item.values.emplace_back(std::string(keyOf(mPairs[p])), std::string(valueOf(mPairs[p])));
    return item;
}

std::vector<QXConfigFile::Item> QXConfigFile::items() const
{
    std::vector<Item> out;
    out.reserve(mOrder.size());
    for (size_t i = 0; i < mOrder.size(); ++i)
        out.push_back(itemAt(static_cast<int>(i)));
    return out;
}

// Counts capacity rather than use, so dead bytes, free records and spare room are included; the
// url and extra strings are not.
size_t QXConfigFile::heldBytes() const
{
    return mBytes.capacity() + mSections.capacity() * sizeof(Section) + mPairs.capacity() * sizeof(Pair) +
           mOrder.heldBytes() + (mSectionIndex.slots() + mPairIndex.slots()) * sizeof(uint32_t);
}
