#include "server/db/DBStore.h"

#include "server/core/ServerFileName.h"
#include "server/db/DBCodec.h"
#include "server/db/DBFile.h"
#include "server/db/DBJson.h"
#include "server/db/DBTreeEncoder.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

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

}  // namespace

bool DBStore::isValidName(const std::string& name)
{
    // The name becomes part of a path: it must stay a file inside ./db/.
    return ServerFileName::isPlainName(name) && !isTemporaryName(name);
}

bool DBStore::isTemporaryName(const std::string& name)
{
    const std::string suffix = "_w";
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool DBStore::connect(const std::string& name)
{
    return load(name);
}

bool DBStore::load(const std::string& name)
{
    mRoot.reset();
    mIdIndexes.clear();
    mName = name;
    if (!isValidName(name)) {
        std::fprintf(stderr, "database name \"%s\" is not a plain file name\n", name.c_str());
        return false;
    }

    std::vector<uint8_t> bytes;
    std::string error;
    DBFile::ReadStatus status = DBFile::readAll(databasePath(), bytes, error);
    if (status == DBFile::ReadStatus::Missing)
        return loadTemporaryFile();
    if (status == DBFile::ReadStatus::Ok && decodeInto(bytes, error))
        return true;
    std::fprintf(stderr, "database %s cannot be read (%s); it stays unconnected\n", databasePath().c_str(),
                 error.c_str());
    return false;
}

bool DBStore::loadTemporaryFile()
{
    // Saves replace the database file by renaming, so it only goes missing
    // when the database is new or an older save stopped between removing
    // the old file and renaming the new one: the "_w" file then holds the
    // latest complete content.
    std::vector<uint8_t> bytes;
    std::string error;
    const std::string path = temporaryPath();
    const DBFile::ReadStatus status = DBFile::readAll(path, bytes, error);
    if (status == DBFile::ReadStatus::Missing) {
        mRoot = DBValue::makeObject();
        return true;
    }
    if (status == DBFile::ReadStatus::Ok && decodeInto(bytes, error))
        return true;
    // A first save cut short: the database had no content yet. The torn file
    // is kept aside for inspection rather than overwritten by the next save.
    const std::string aside = path + ".bad";
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        std::fprintf(stderr, "database %s cannot be read (%s); it stays unconnected\n", path.c_str(), error.c_str());
        return false;
    }
    std::fprintf(stderr, "database %s: unfinished first save (%s) moved to %s; starting empty\n", mName.c_str(),
                 error.c_str(), aside.c_str());
    mRoot = DBValue::makeObject();
    return true;
}

bool DBStore::decodeInto(const std::vector<uint8_t>& bytes, std::string& error)
{
    std::string text;
    if (!DBCodec::decode(bytes.data(), bytes.size(), text, error))
        return false;
    DBJsonParseResult parsed = parseJsonDocument(text);
    if (!parsed.document) {
        error = parsed.error;
        return false;
    }
    mRoot = std::move(parsed.document);
    return true;
}

bool DBStore::save()
{
    if (mName.empty() || !mRoot)
        return false;
    std::string error;
    try {
        // The text is written and compressed in parts, never held whole.
        const DBTreeEncoder::Result encoded = DBTreeEncoder::encode(*mRoot);
        if (encoded.tooDeep)
            error = "the tree is nested too deeply";
        else if (encoded.textSize > DBCodec::kMaxTextSize)
            error = "the database is too large to be read back";
        else if (DBFile::replace(databasePath(), temporaryPath(), encoded.bytes, error))
            return true;
    } catch (const std::exception& e) {
        // Out of memory while serialising: the caller undoes the change.
        error = e.what();
    }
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

DBIdIndex& DBStore::idIndex(const std::string& collection, const DBValue& docs)
{
    auto it = mIdIndexes.find(collection);
    if (it == mIdIndexes.end())
        it = mIdIndexes.emplace(collection, DBIdIndex(docs)).first;
    return it->second;
}

void DBStore::ensureId(DBValue& document, const std::string& collection, const DBValue* docs)
{
    if (document.type() != DBValue::Object || document.member("_id"))
        return;
    std::string id = mIds.next();
    if (docs) {
        DBIdIndex& index = idIndex(collection, *docs);
        while (index.contains(id))
            id = mIds.next();
        index.add(id);
    }
    document.insertMember("_id", DBValue::ofString(id));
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

bool DBStore::insert(const std::string& collection, DBValue::Ptr document)
{
    if (!mRoot)
        return false;
    DBValue* existing = mRoot->member(collection);
    if (existing && existing->type() != DBValue::Array)
        return false;
    const bool created = existing == nullptr;
    if (created)
        mRoot->insertMember(collection, DBValue(DBValue::Array));
    DBValue& docs = *mRoot->member(collection);
    ensureId(*document, collection, &docs);
    docs.elements().push_back(std::move(*document));
    auto index = mIdIndexes.find(collection);
    if (index != mIdIndexes.end())
        index->second.addDocument(docs.elements().back());
    if (save())
        return true;
    docs.elements().pop_back();
    if (created) {
        mRoot->members().erase(collection);
        mIdIndexes.erase(collection);
    }
    return false;
}

bool DBStore::remove(const std::string& collection, const DBValue& query, bool justOne)
{
    DBValue* docs = collectionArray(collection);
    if (!docs)
        return false;
    // The removed documents stay in `before` until the save succeeded, so a
    // failed save can put everything back in its place.
    DBValue::Elements& elements = docs->elements();
    DBValue::Elements before = std::move(elements);
    elements.clear();
    std::vector<size_t> removedAt;
    for (size_t i = 0; i < before.size(); ++i) {
        if ((removedAt.empty() || !justOne) && matches(before[i], query)) {
            removedAt.push_back(i);
            continue;
        }
        elements.push_back(std::move(before[i]));
    }
    // A collection its last document left goes with it, and so do the ids
    // the index kept for what was removed: a game that stores and removes
    // records under names of their own (a collection per player, per
    // battle) would otherwise keep a member and an index per name for the
    // store's life, written again by every save.
    const bool emptied = !removedAt.empty() && elements.empty();
    if (emptied)
        mRoot->members().erase(collection);
    if (!removedAt.empty() && save()) {
        mIdIndexes.erase(collection);
        return true;
    }
    if (emptied) {
        // Members are kept sorted, so it goes back to its place.
        mRoot->insertMember(collection, DBValue(DBValue::Array));
        mRoot->member(collection)->elements() = std::move(before);
        return false;
    }
    size_t kept = 0;
    size_t next = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (next < removedAt.size() && removedAt[next] == i)
            ++next;
        else
            before[i] = std::move(elements[kept++]);
    }
    elements = std::move(before);
    return false;
}

std::unique_ptr<DBCursor> DBStore::find(const std::string& collection, const DBValue& query,
                                        const DBValue* fields) const
{
    auto results = DBValue::makeArray();
    DBValue::Elements& found = results->elements();
    if (const DBValue* docs = collectionArray(collection)) {
        for (const DBValue& doc : docs->elements()) {
            if (!matches(doc, query))
                continue;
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
    }
    if (found.empty())
        return nullptr;
    return std::make_unique<DBCursor>(std::move(results));
}

bool DBStore::update(const std::string& collection, const DBValue& query, DBValue::Ptr document, bool upsert,
                     bool multi)
{
    if (!mRoot)
        return false;
    DBValue* existing = mRoot->member(collection);
    if (existing && existing->type() != DBValue::Array)
        return false;
    if (!existing) {
        if (!upsert)
            return false;
        ensureId(*document, collection, nullptr);
        mIdIndexes.erase(collection);
        DBValue docs(DBValue::Array);
        docs.elements().push_back(std::move(*document));
        mRoot->insertMember(collection, std::move(docs));
        if (save())
            return true;
        mRoot->members().erase(collection);
        return false;
    }

    DBValue::Elements& docs = existing->elements();
    const bool hadId = document->type() != DBValue::Object || document->member("_id");
    std::vector<std::pair<size_t, DBValue>> replaced;
    for (size_t i = 0; i < docs.size(); ++i) {
        if (!matches(docs[i], query))
            continue;
        // Each place gets a copy of its own (and, unless the caller chose an
        // "_id", an id of its own), so no node ever sits in two places.
        DBValue copy = document->clone();
        if (!hadId)
            ensureId(copy, collection, existing);
        replaced.emplace_back(i, std::move(docs[i]));
        docs[i] = std::move(copy);
        if (!multi)
            break;
    }
    // Replacements may carry ids of their caller's choosing, and an undo
    // below brings back documents the index never saw: it is rebuilt when
    // next needed.
    mIdIndexes.erase(collection);
    bool appended = false;
    if (replaced.empty()) {
        if (!upsert)
            return false;
        ensureId(*document, collection, existing);
        docs.push_back(std::move(*document));
        appended = true;
    }
    const bool saved = save();
    mIdIndexes.erase(collection);
    if (saved)
        return true;
    if (appended)
        docs.pop_back();
    for (auto& [index, old] : replaced)
        docs[index] = std::move(old);
    return false;
}

size_t DBStore::documentCount() const
{
    size_t documents = 0;
    if (mRoot)
        for (const auto& member : mRoot->members())
            if (member.second.type() == DBValue::Array)
                documents += member.second.elements().size();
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
    return docs ? static_cast<int>(docs->elements().size()) : 0;
}
