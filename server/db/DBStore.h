#pragma once

#include "server/db/DBCursor.h"
#include "server/db/DBIdGenerator.h"
#include "server/db/DBIdIndex.h"
#include "server/db/DBValue.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// One document database: a JSON object whose members are collections
// (arrays of documents), held in memory and written back to
// "./db/<name>.db" after every change. A change whose save fails is undone,
// so memory and disk agree and the caller's failure result is the truth.
class DBStore {
public:
    // False (with one printed line) when the name is not a plain file name
    // or the database file exists but cannot be read or decoded: the store
    // then stays unconnected, so it never overwrites data it failed to load.
    bool connect(const std::string& name);
    bool load(const std::string& name);
    bool save();

    bool insert(const std::string& collection, DBValue::Ptr document);
    // A collection left without documents is removed with its last one.
    bool remove(const std::string& collection, const DBValue& query, bool justOne);
    // Null when nothing matched.
    std::unique_ptr<DBCursor> find(const std::string& collection, const DBValue& query, const DBValue* fields) const;
    bool update(const std::string& collection, const DBValue& query, DBValue::Ptr document, bool upsert, bool multi);
    int count(const std::string& collection) const;

    // What the store holds in memory: members of the root (collections),
    // documents in all collections, ids its indexes keep.
    size_t collectionCount() const { return mRoot ? mRoot->members().size() : 0; }
    size_t documentCount() const;
    size_t indexedIdCount() const;

    // Replaces the id generator (tests: known ids).
    void useIdGenerator(const DBIdGenerator& ids) { mIds = ids; }

    bool isConnected() const { return mRoot != nullptr; }
    const DBValue* root() const { return mRoot.get(); }
    const std::string& name() const { return mName; }
    std::string databasePath() const { return "./db/" + mName + ".db"; }
    std::string temporaryPath() const { return "./db/" + mName + "_w.db"; }

    static bool matches(const DBValue& document, const DBValue& query);
    static bool isValidName(const std::string& name);
    // Database X saves through the file of a database named X_w: such a
    // name is never a database of its own.
    static bool isTemporaryName(const std::string& name);

private:
    bool loadTemporaryFile();
    bool decodeInto(const std::vector<uint8_t>& bytes, std::string& error);
    DBValue* collectionArray(const std::string& collection) const;
    // Gives an object without "_id" a generated one that no document of the
    // named collection (docs, when it exists) has.
    void ensureId(DBValue& document, const std::string& collection, const DBValue* docs);
    DBIdIndex& idIndex(const std::string& collection, const DBValue& docs);

    DBValue::Ptr mRoot;
    std::string mName;
    DBIdGenerator mIds;
    // Built on a collection's first generated id and kept up to date by
    // inserts; an update or a load drops them (they are rebuilt on demand).
    std::map<std::string, DBIdIndex> mIdIndexes;
};
