#include "server/db/DBStore.h"

#include "core/QXStoreLock.h"
#include "server/core/ServerFileName.h"
#include "server/db/DBCodec.h"
#include "server/db/DBFoldThread.h"
#include "server/db/DBFoldWorker.h"
#include "server/db/DBFootprint.h"
#include "server/db/DBJournal.h"
#include "server/db/DBJournalFrame.h"
#include "server/db/DBJournalRecord.h"
#include "server/db/DBJson.h"
#include "server/db/DBJsonWriter.h"
#include "server/db/DBLoadBudget.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>

namespace {

bool valuesEqual(const DBValue& v, const DBValue& q)
{
    if (v.type() != q.type())
        return false;
    switch (v.type()) {
    case DBValue::Number:
        return v.number() == q.number() || std::fabs(v.number() - q.number()) < 0.00001;
    case DBValue::String:
        return v.text() == q.text();
    case DBValue::Boolean:
        return v.flag() == q.flag();
    default:
        return false;
    }
}

// Counts the text a writer hands on without keeping it.
class TextCounter : public DBJsonSink {
public:
    void take(std::string& text) override
    {
        bytes += text.size();
        text.clear();
    }
    size_t bytes = 0;
};

// What a collection's key adds to the text besides its documents:
// `"key":[`, `]` and the comma before the next member.
constexpr size_t kCollectionFrame = 4;
// What generated ids add to a document's text: `"_id":"` ... `"` and a comma.
constexpr size_t kIdFrame = 9;

}  // namespace

DBStore::DBStore() = default;

DBStore::~DBStore()
{
    // Nothing may leave a destructor: a store goes with its script handle's
    // collection, at any moment of a script.
    try {
        close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "database %s not closed cleanly: %s\n", mName.c_str(), e.what());
    }
}

bool DBStore::isValidName(const std::string& name)
{
    // The name becomes part of a path: it must stay a file inside ./db/.
    return ServerFileName::isPlainName(name) && !isTemporaryName(name) && name.size() <= kMaxNameBytes;
}

bool DBStore::isTemporaryName(const std::string& name)
{
    const std::string suffix = "_w";
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void DBStore::close()
{
    // At rest a database is its file alone, as every reader of the file
    // expects: what the journal holds is folded in now, from the tree (one
    // encoding, bounded by the text's bound), and the journal goes. When
    // that fails the journal stays and the next start replays it.
    if (mRoot && mJournal && mJournal->exists()) {
        std::string error;
        bool rests = false;
        if (mJournal->pendingBytes() == 0) {
            rests = mJournal->remove(error);
        } else if (mWorker) {
            compactAll();
            rests = mWorker->saveLast(*mRoot, error);
        }
        if (!rests)
            std::fprintf(stderr, "database %s not folded at its close (its journal keeps the changes): %s\n",
                         mName.c_str(), error.c_str());
    }
    // The fold first: it reads the journal and writes the files. The fold
    // thread stops with the last store it serves.
    if (mWorker) {
        mWorker->retire();
        if (mFolds)
            mFolds->drop(mWorker.get());
    }
    mWorker.reset();
    mFolds.reset();
    mJournal.reset();
    mLock.reset();
    mRoot.reset();
    mIdIndexes.clear();
    mTextBytes = mTreeBytes = mMaxDocs = mMaxDocBytes = 0;
}

bool DBStore::connect(const std::string& name)
{
    close();
    mName = name;
    mRefusedAsBusy = false;
    if (name.size() > kMaxNameBytes) {
        std::fprintf(stderr, "database name \"%s\" is too long (%zu bytes, at most %zu)\n", name.c_str(), name.size(),
                     kMaxNameBytes);
        return false;
    }
    if (!isValidName(name)) {
        std::fprintf(stderr, "database name \"%s\" is not a plain file name\n", name.c_str());
        return false;
    }

    // The fold thread before anything of the database: a store that could
    // not fold would take changes until its journal filled the disk.
    std::string error;
    std::shared_ptr<DBFoldThread> folds = DBFoldThread::acquire(error);
    if (!folds) {
        std::fprintf(stderr, "database %s cannot start its fold thread (%s); it stays unconnected\n",
                     databasePath().c_str(), error.c_str());
        return false;
    }

    // One owner: a second store writing the same journal and "_w" file
    // blind would tear what the first keeps.
    mLock = std::make_unique<QXStoreLock>();
    const QXStoreLock::State locked = mLock->tryLock(lockPath());
    if (locked != QXStoreLock::State::Held) {
        mRefusedAsBusy = locked == QXStoreLock::State::Busy;
        if (mRefusedAsBusy)
            std::fprintf(stderr,
                         "database %s is in use by another server or handle (%s is held); it stays unconnected\n",
                         databasePath().c_str(), lockPath().c_str());
        else
            std::fprintf(stderr, "database %s cannot be locked (%s); it stays unconnected\n", databasePath().c_str(),
                         mLock->error().c_str());
        mLock.reset();
        return false;
    }

    DBLoader::Result loaded = DBLoader::load(DBLoader::pathsOf(name), true);
    std::istringstream notes(loaded.notes);
    for (std::string line; std::getline(notes, line);)
        std::fprintf(stderr, "database %s: %s\n", mName.c_str(), line.c_str());
    if (loaded.status != DBLoader::Status::Ok) {
        std::fprintf(stderr, "database %s cannot be read (%s); it stays unconnected\n", databasePath().c_str(),
                     loaded.error.c_str());
        mLock.reset();
        return false;
    }
    try {
        mJournal = std::make_shared<DBJournal>(journalPath(), name, loaded.journal);
        auto worker = std::make_shared<DBFoldWorker>(mName, DBLoader::pathsOf(mName), mJournal);
        folds->add(worker);
        mWorker = std::move(worker);
    } catch (...) {
        mJournal.reset();
        mLock.reset();
        throw;
    }
    mFolds = std::move(folds);
    mRoot = std::move(loaded.root);
    measure();
    // A journal that reached its fold and was never folded (a server killed
    // again and again before its folds could land) is folded now, while the
    // tree is fresh from the files: each start then replays at most one
    // fold's worth, however often it was killed.
    if (mJournal->pendingBytes() >= foldThreshold())
        save();
    return true;
}

void DBStore::measure()
{
    TextCounter counter;
    std::string rest;
    writeJsonDocument(*mRoot, rest, counter);
    mTextBytes = counter.bytes + rest.size();
    mTreeBytes = DBFootprint::of(*mRoot);
    mMaxDocs = 0;
    mMaxDocBytes = 0;
    for (const auto& [key, member] : mRoot->members()) {
        if (member.type() != DBValue::Array) {
            mMaxDocBytes = std::max(mMaxDocBytes, DBFootprint::of(member));
            continue;
        }
        mMaxDocs = std::max(mMaxDocs, member.elements().size());
        for (const DBValue& doc : member.elements())
            mMaxDocBytes = std::max(mMaxDocBytes, DBFootprint::of(doc));
    }
}

size_t DBStore::loadBytesFor(size_t tree, size_t maxDocs, size_t maxDocBytes) const
{
    // The readers' stacks hold, at most, the root's members, the longest
    // collection's documents and the largest document's entries at once,
    // in blocks up to twice that (they double as they grow).
    const size_t rootMembers = mRoot ? mRoot->members().size() + 1 : 1;
    const size_t stacks = 2 * (DBFootprint::members(std::max<size_t>(rootMembers, 64)) +
                               DBFootprint::elements(std::max<size_t>(maxDocs, 256)) + maxDocBytes);
    return tree + stacks;
}

size_t DBStore::loadBytes() const
{
    return loadBytesFor(mTreeBytes, mMaxDocs, mMaxDocBytes);
}

bool DBStore::admits(size_t text, size_t tree, size_t maxDocs, size_t maxDocBytes) const
{
    if (text > DBCodec::kMaxTextSize) {
        std::fprintf(stderr, "database %s is full: the change would take its text to %zu bytes (at most %zu)\n",
                     mName.c_str(), text, DBCodec::kMaxTextSize);
        return false;
    }
    const size_t load = loadBytesFor(tree, maxDocs, maxDocBytes);
    if (load > DBLoadBudget::kMaxTreeBytes) {
        std::fprintf(stderr, "database %s is full: loading it after the change would take %zu bytes (at most %zu)\n",
                     mName.c_str(), load, DBLoadBudget::kMaxTreeBytes);
        return false;
    }
    return true;
}

size_t DBStore::textOf(const DBValue& value) const
{
    mScratch.clear();
    DBJsonWriter(mScratch).write(value);
    return mScratch.size();
}

size_t DBStore::keyTextOf(std::string_view key) const
{
    mScratch.clear();
    DBJsonWriter(mScratch).writeString(key);
    return mScratch.size();
}

bool DBStore::journal(DBJournalRecord& record)
{
    std::string error;
    if (mJournal->append(record, error))
        return true;
    std::fprintf(stderr, "database %s not saved: %s\n", mName.c_str(), error.c_str());
    return false;
}

size_t DBStore::foldThreshold() const
{
    return std::max(kMinFoldBytes, mTextBytes / kFoldShare);
}

uint64_t DBStore::pendingJournalBytes() const
{
    return mJournal ? mJournal->pendingBytes() : 0;
}

void DBStore::afterChange() noexcept
{
    // The change is made: nothing here may fail (the worker and its thread
    // were had at the connect).
    if (mJournal->pendingBytes() >= foldThreshold() && mWorker->requestFold())
        mFolds->wake();
}

void DBStore::requestFold()
{
    if (!mJournal || mJournal->pendingBytes() == 0 || !mWorker)
        return;
    if (mWorker->requestFold())
        mFolds->wake();
}

int DBStore::foldsDone() const
{
    return mWorker ? mWorker->foldsDone() : 0;
}

int DBStore::foldsFailed() const
{
    return mWorker ? mWorker->foldsFailed() : 0;
}

bool DBStore::waitForFolds(std::chrono::milliseconds timeout) const
{
    return !mWorker || mWorker->waitIdle(timeout);
}

bool DBStore::save()
{
    if (mName.empty() || !mRoot)
        return false;
    compactAll();
    std::string error;
    if (mWorker->saveNow(*mRoot, error))
        return true;
    std::fprintf(stderr, "database %s not saved: %s\n", mName.c_str(), error.c_str());
    return false;
}

DBValue* DBStore::collectionArray(const std::string& collection) const
{
    if (!mRoot)
        return nullptr;
    DBValue* c = mRoot->member(collection);
    return c && c->type() == DBValue::Array ? c : nullptr;
}

DBIdIndex& DBStore::idIndex(const std::string& collection, const DBValue& docs) const
{
    auto it = mIdIndexes.find(collection);
    if (it == mIdIndexes.end())
        it = mIdIndexes.emplace(collection, DBIdIndex(docs)).first;
    return it->second;
}

void DBStore::keepIndex(const std::string& collection, DBValue& docs, const std::function<void(DBIdIndex&)>& change)
{
    auto it = mIdIndexes.find(collection);
    if (it == mIdIndexes.end())
        return;
    try {
        change(it->second);
    } catch (...) {
        // Out of memory half-way: the index may be wrong and goes (it is
        // built again when next needed), its holes closed first.
        closeHoles(docs, it->second);
        mIdIndexes.erase(it);
    }
}

void DBStore::closeHoles(DBValue& docs, const DBIdIndex& index)
{
    DBValue::Elements& elements = docs.elements();
    size_t kept = 0;
    for (size_t slot = 0; slot < elements.size(); ++slot) {
        // Slots past the index's are documents it did not take in yet.
        if (slot < index.slots() && !index.isLive(slot))
            continue;
        if (kept != slot)
            elements[kept] = std::move(elements[slot]);
        ++kept;
    }
    elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(kept), elements.end());
}

void DBStore::compact(const std::string& collection) const
{
    auto it = mIdIndexes.find(collection);
    DBValue* docs = collectionArray(collection);
    if (it == mIdIndexes.end() || it->second.holes() == 0 || !docs)
        return;
    closeHoles(*docs, it->second);
    try {
        it->second = DBIdIndex(*docs);
    } catch (...) {
        mIdIndexes.erase(it);
    }
}

void DBStore::compactAll() const
{
    for (auto it = mIdIndexes.begin(); it != mIdIndexes.end();) {
        const std::string name = it->first;
        const bool holes = it->second.holes() > 0;
        ++it;
        if (holes)
            compact(name);
    }
}

const DBValue* DBStore::root() const
{
    compactAll();
    return mRoot.get();
}

size_t DBStore::liveCount(const std::string& collection, const DBValue& docs) const
{
    auto it = mIdIndexes.find(collection);
    return it != mIdIndexes.end() ? it->second.live() : docs.elements().size();
}

size_t DBStore::placeOf(const std::string& collection, size_t slot) const
{
    auto it = mIdIndexes.find(collection);
    return it != mIdIndexes.end() ? it->second.placeOf(slot) : slot;
}

void DBStore::ensureId(DBValue& document, const std::string& collection, const DBValue* docs,
                       std::unordered_set<std::string>* taken)
{
    if (document.type() != DBValue::Object || document.member("_id"))
        return;
    std::string id = mIds.next();
    if (docs) {
        const DBIdIndex& index = idIndex(collection, *docs);
        while (index.contains(id, *docs) || (taken && taken->count(id)))
            id = mIds.next();
    }
    if (taken)
        taken->insert(id);
    document.insertMember("_id", DBValue::ofString(id));
}

void DBStore::slotsMatching(const std::string& collection, const DBValue& docs, const DBValue& query, size_t limit,
                            std::vector<size_t>& slots) const
{
    slots.clear();
    // Only documents whose "_id" equals the query's can match a query
    // naming one, whatever its kind: the index gives them at once (a null
    // or a container equals nothing, and gives none).
    const DBValue* id = query.type() == DBValue::Object ? query.member("_id") : nullptr;
    if (id) {
        std::vector<size_t> candidates;
        idIndex(collection, docs).slotsOf(*id, docs, candidates);
        for (size_t slot : candidates) {
            if (slots.size() == limit)
                break;
            if (matches(docs.elements()[slot], query))
                slots.push_back(slot);
        }
        return;
    }
    // A visit of every document costs as much as closing the holes: the
    // list is made whole first, its slots then its places.
    compact(collection);
    const DBValue::Elements& elements = docs.elements();
    for (size_t i = 0; i < elements.size() && slots.size() < limit; ++i)
        if (matches(elements[i], query))
            slots.push_back(i);
}

bool DBStore::matches(const DBValue& document, const DBValue& query)
{
    for (const auto& [key, q] : query.members()) {
        const DBValue* v = document.member(key);
        if (!v || !valuesEqual(*v, q))
            return false;
    }
    return true;
}

bool DBStore::storable(const DBValue& document) const
{
    if (depthOf(document, 1) <= kDBMaxDocumentDepth)
        return true;
    std::fprintf(stderr, "database %s: a document nested more than %d levels deep cannot be stored\n", mName.c_str(),
                 kDBMaxDocumentDepth);
    return false;
}

int DBStore::depthOf(const DBValue& value, int depth)
{
    int deepest = depth;
    if (depth > kDBMaxDocumentDepth)
        return depth;
    if (value.type() == DBValue::Array) {
        for (const DBValue& element : value.elements())
            if (element.type() == DBValue::Array || element.type() == DBValue::Object)
                deepest = std::max(deepest, depthOf(element, depth + 1));
    } else if (value.type() == DBValue::Object) {
        for (const auto& member : value.members())
            if (member.second.type() == DBValue::Array || member.second.type() == DBValue::Object)
                deepest = std::max(deepest, depthOf(member.second, depth + 1));
    }
    return deepest;
}

bool DBStore::insert(const std::string& collection, DBValue::Ptr document)
{
    if (!mRoot)
        return false;
    DBValue* existing = mRoot->member(collection);
    if (existing && existing->type() != DBValue::Array)
        return false;
    if (!storable(*document))
        return false;
    ensureId(*document, collection, existing, nullptr);

    DBJournalRecord record;
    record.kind = DBJournalRecord::Append;
    record.collection = collection;
    std::string text;
    DBJsonWriter(text).write(*document);
    record.document = text;

    const size_t count = existing ? liveCount(collection, *existing) : 0;
    const size_t docBytes = DBFootprint::of(*document);
    size_t newText = mTextBytes + text.size() + 1;
    size_t newTree = mTreeBytes + docBytes + DBFootprint::elements(count + 1) - DBFootprint::elements(count);
    if (!existing) {
        const size_t members = mRoot->members().size();
        newText += keyTextOf(collection) + kCollectionFrame;
        newTree += DBFootprint::members(members + 1) - DBFootprint::members(members) + DBFootprint::text(collection);
    }
    const size_t maxDocs = std::max(mMaxDocs, count + 1);
    const size_t maxDocBytes = std::max(mMaxDocBytes, docBytes);
    if (!admits(newText, newTree, maxDocs, maxDocBytes) || !journal(record))
        return false;

    if (!existing)
        mRoot->insertMember(collection, DBValue(DBValue::Array));
    DBValue& docs = *mRoot->member(collection);
    docs.elements().push_back(std::move(*document));
    keepIndex(collection, docs, [&docs](DBIdIndex& index) { index.appended(docs); });
    mTextBytes = newText;
    mTreeBytes = newTree;
    mMaxDocs = maxDocs;
    mMaxDocBytes = maxDocBytes;
    afterChange();
    return true;
}

bool DBStore::remove(const std::string& collection, const DBValue& query, bool justOne)
{
    DBValue* docs = collectionArray(collection);
    if (!docs)
        return false;
    DBValue::Elements& elements = docs->elements();
    std::vector<size_t> slots;
    slotsMatching(collection, *docs, query, justOne ? 1 : SIZE_MAX, slots);
    DBJournalRecord record;
    record.kind = DBJournalRecord::Remove;
    record.collection = collection;
    for (size_t slot : slots)
        record.places.push_back(DBJournalRecord::Place{placeOf(collection, slot), {}});
    if (record.places.empty() || !journal(record))
        return false;

    // The text and footprint of what goes, measured before it is freed.
    size_t text = 0;
    size_t tree = 0;
    for (size_t slot : slots) {
        text += textOf(elements[slot]) + 1;
        tree += DBFootprint::of(elements[slot]);
    }
    const size_t before = liveCount(collection, *docs);
    const size_t kept = before - slots.size();
    auto index = mIdIndexes.find(collection);
    if (index != mIdIndexes.end()) {
        // The documents go and their slots stay as holes: a removal moves
        // nothing else. The holes are closed in one pass once they
        // outnumber the documents.
        index->second.removing(slots);
        for (size_t slot : slots)
            elements[slot] = DBValue();
        if (index->second.holes() > index->second.live() + kSpareHoles)
            compact(collection);
    } else {
        size_t at = slots.front();
        size_t next = 0;
        for (size_t i = slots.front(); i < elements.size(); ++i) {
            if (next < slots.size() && slots[next] == i) {
                ++next;
                continue;
            }
            elements[at++] = std::move(elements[i]);
        }
        elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(at), elements.end());
    }
    tree += DBFootprint::elements(before) - DBFootprint::elements(kept);
    // A collection its last document left goes with it, and so does its
    // index: a game that stores and removes records under names of their
    // own (a collection per player, per battle) would otherwise keep a
    // member and an index per name for the store's life.
    if (kept == 0) {
        const size_t members = mRoot->members().size();
        text += keyTextOf(collection) + kCollectionFrame;
        tree += DBFootprint::members(members) - DBFootprint::members(members - 1) + DBFootprint::text(collection);
        mIdIndexes.erase(collection);
        mRoot->members().erase(collection);
    }
    mTextBytes -= std::min(mTextBytes, text);
    mTreeBytes -= std::min(mTreeBytes, tree);
    afterChange();
    return true;
}

std::unique_ptr<DBCursor> DBStore::find(const std::string& collection, const DBValue& query,
                                        const DBValue* fields) const
{
    return find(collection, query, fields, SIZE_MAX, nullptr);
}

std::unique_ptr<DBCursor> DBStore::find(const std::string& collection, const DBValue& query, const DBValue* fields,
                                        size_t maxBytes, size_t* refusedBytes) const
{
    if (refusedBytes)
        *refusedBytes = 0;
    const DBValue* docs = collectionArray(collection);
    if (!docs)
        return nullptr;
    std::vector<size_t> slots;
    slotsMatching(collection, *docs, query, SIZE_MAX, slots);
    if (slots.empty())
        return nullptr;

    // What the copies will hold, counted before any is made: a find past
    // the caller's bound copies nothing.
    size_t bytes = DBFootprint::elements(slots.size());
    for (size_t slot : slots) {
        const DBValue& doc = docs->elements()[slot];
        if (!fields) {
            bytes += DBFootprint::of(doc);
            continue;
        }
        size_t kept = 0;
        for (const auto& field : fields->members())
            if (const DBValue* v = doc.member(field.first)) {
                ++kept;
                bytes += DBFootprint::text(field.first.size()) + DBFootprint::of(*v);
            }
        bytes += DBFootprint::members(kept);
    }
    if (bytes > maxBytes) {
        if (refusedBytes)
            *refusedBytes = bytes;
        return nullptr;
    }

    auto results = DBValue::makeArray();
    DBValue::Elements& found = results->elements();
    found.reserve(slots.size());
    for (size_t slot : slots) {
        const DBValue& doc = docs->elements()[slot];
        if (!fields) {
            found.push_back(doc.clone());
            continue;
        }
        DBValue projected(DBValue::Object);
        for (const auto& field : fields->members())
            if (const DBValue* v = doc.member(field.first))
                projected.insertMember(field.first, v->clone());
        found.push_back(std::move(projected));
    }
    return std::make_unique<DBCursor>(std::move(results), bytes);
}

bool DBStore::update(const std::string& collection, const DBValue& query, DBValue::Ptr document, bool upsert,
                     bool multi)
{
    if (!mRoot)
        return false;
    DBValue* existing = mRoot->member(collection);
    if (existing && existing->type() != DBValue::Array)
        return false;
    if (!storable(*document))
        return false;
    if (!existing)
        return upsert && insert(collection, std::move(document));

    DBValue::Elements& docs = existing->elements();
    std::vector<size_t> slots;
    slotsMatching(collection, *existing, query, multi ? SIZE_MAX : 1, slots);
    if (slots.empty())
        return upsert && insert(collection, std::move(document));
    const bool hadId = document->type() != DBValue::Object || document->member("_id");
    // Each place gets a copy of its own (and, unless the caller chose an
    // "_id", an id of its own), so no node ever sits in two places.
    std::vector<std::pair<size_t, DBValue>> copies;
    std::unordered_set<std::string> generated;
    for (size_t slot : slots) {
        DBValue copy = document->clone();
        if (!hadId)
            ensureId(copy, collection, existing, &generated);
        copies.emplace_back(slot, std::move(copy));
    }

    DBJournalRecord record;
    record.kind = DBJournalRecord::Replace;
    record.collection = collection;
    std::string text;
    DBJsonWriter(text).write(*document);
    record.document = text;
    size_t newText = mTextBytes;
    size_t newTree = mTreeBytes;
    size_t maxDocBytes = mMaxDocBytes;
    size_t recordBytes = text.size() + collection.size() + 64;
    for (auto& [slot, copy] : copies) {
        const DBValue* id = hadId ? nullptr : copy.member("_id");
        const std::string_view idText = id ? id->text() : std::string_view();
        record.places.push_back(DBJournalRecord::Place{placeOf(collection, slot), idText});
        recordBytes += 12 + idText.size();
        const size_t copyBytes = DBFootprint::of(copy);
        newText += text.size() + (id ? idText.size() + kIdFrame : 0);
        newText -= std::min(newText, textOf(docs[slot]));
        newTree += copyBytes;
        newTree -= std::min(newTree, DBFootprint::of(docs[slot]));
        maxDocBytes = std::max(maxDocBytes, copyBytes);
    }
    if (recordBytes > DBJournalFrame::kMaxPayload) {
        std::fprintf(stderr, "database %s: the change is too large for one record (%zu bytes)\n", mName.c_str(),
                     recordBytes);
        return false;
    }
    if (!admits(newText, newTree, mMaxDocs, maxDocBytes) || !journal(record))
        return false;
    for (auto& placed : copies) {
        keepIndex(collection, *existing,
                  [&](DBIdIndex& index) { index.replacing(placed.first, docs[placed.first], placed.second); });
        docs[placed.first] = std::move(placed.second);
    }
    mTextBytes = newText;
    mTreeBytes = newTree;
    mMaxDocBytes = maxDocBytes;
    afterChange();
    return true;
}

size_t DBStore::documentCount() const
{
    size_t documents = 0;
    if (mRoot)
        for (const auto& member : mRoot->members())
            if (member.second.type() == DBValue::Array)
                documents += liveCount(std::string(member.first.view()), member.second);
    return documents;
}

size_t DBStore::indexedIdCount() const
{
    size_t ids = 0;
    for (const auto& index : mIdIndexes)
        ids += index.second.size();
    return ids;
}

int DBStore::count(const std::string& collection) const
{
    const DBValue* docs = collectionArray(collection);
    return docs ? static_cast<int>(liveCount(collection, *docs)) : 0;
}
