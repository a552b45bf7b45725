#pragma once

#include "server/db/DBCursor.h"
#include "server/db/DBIdGenerator.h"
#include "server/db/DBIdIndex.h"
#include "server/db/DBLoader.h"
#include "server/db/DBValue.h"

#include <chrono>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class DBFoldThread;
class DBFoldWorker;
class DBJournal;
class QXStoreLock;
struct DBJournalRecord;

// One document database: a JSON object whose members are collections
// (arrays of documents), held in memory. Its files under ./db/ are the
// database file "<name>.db" and, beside it, the journal "<name>.journal":
// every change is appended to the journal as one record before it is
// answered, so a change costs the same whatever the database holds, and the
// process's fold thread (one for every database) folds the journal into the
// database file from time to time. A change whose record cannot be written is not made, so
// memory and disk agree and the caller's failure result is the truth. At
// rest (once closed) the database is its file alone.
//
// While connected, the store holds the database's lock ("<name>.lock",
// QXStoreLock): a second store, in this process or another, is refused. The
// lock goes with its holder, so a killed server leaves nothing locked.
class DBStore {
public:
    DBStore();
    ~DBStore();
    DBStore(const DBStore&) = delete;
    DBStore& operator=(const DBStore&) = delete;

    // False (with one printed line) when the name is not a plain file name,
    // another store holds the database, or its files exist but cannot be
    // read or decoded: the store then stays unconnected, so it never
    // overwrites data it failed to load. Connecting again first lets the
    // database held so far go.
    bool connect(const std::string& name);
    bool load(const std::string& name) { return connect(name); }
    // Lets the database go: what the journal holds is folded into the
    // database file, which then holds the whole database, and the journal
    // is removed (a running fold is stopped between its steps first); the
    // lock is dropped. When the fold fails, the journal stays for the next
    // start.
    void close();
    // Whether the last connect was refused because another store holds the
    // database.
    bool refusedAsBusy() const { return mRefusedAsBusy; }
    // Writes the whole tree as the database file now and starts the journal
    // over (what a fold does, from the tree in memory, on this thread).
    bool save();

    bool insert(const std::string& collection, DBValue::Ptr document);
    // A collection left without documents is removed with its last one.
    bool remove(const std::string& collection, const DBValue& query, bool justOne);
    // Null when nothing matched.
    std::unique_ptr<DBCursor> find(const std::string& collection, const DBValue& query, const DBValue* fields) const;
    // The same, copying nothing (null, with `*refusedBytes` set to what
    // they would hold) when the cursor's copies would hold more than
    // `maxBytes`.
    std::unique_ptr<DBCursor> find(const std::string& collection, const DBValue& query, const DBValue* fields,
                                   size_t maxBytes, size_t* refusedBytes) const;
    bool update(const std::string& collection, const DBValue& query, DBValue::Ptr document, bool upsert, bool multi);
    int count(const std::string& collection) const;

    // What the store holds in memory: members of the root (collections),
    // documents in all collections, ids its indexes keep.
    size_t collectionCount() const { return mRoot ? mRoot->members().size() : 0; }
    size_t documentCount() const;
    size_t indexedIdCount() const;
    // The text a save would write and what loading the files again would
    // take of the load budget, as the store keeps them (never less than
    // the truth): a change that would take either past its bound is
    // refused.
    size_t textBytes() const { return mTextBytes; }
    size_t loadBytes() const;

    // The journal's records the database file does not hold yet, in bytes;
    // a fold is asked for once they reach foldThreshold().
    uint64_t pendingJournalBytes() const;
    size_t foldThreshold() const;
    // Asks the fold thread to fold the journal into the database file now
    // (the save signal), when it holds anything the file lacks.
    void requestFold();
    // Folds of this connection done and failed; waits until none runs or
    // is asked for (false on time-out).
    int foldsDone() const;
    int foldsFailed() const;
    bool waitForFolds(std::chrono::milliseconds timeout) const;

    // Replaces the id generator (tests: known ids).
    void useIdGenerator(const DBIdGenerator& ids) { mIds = ids; }

    bool isConnected() const { return mRoot != nullptr; }
    // The tree, its lists whole (holes closed first).
    const DBValue* root() const;
    const std::string& name() const { return mName; }
    std::string databasePath() const { return "./db/" + mName + ".db"; }
    std::string temporaryPath() const { return "./db/" + mName + "_w.db"; }
    std::string journalPath() const { return "./db/" + mName + ".journal"; }
    std::string lockPath() const { return "./db/" + mName + ".lock"; }

    static bool matches(const DBValue& document, const DBValue& query);
    static bool isValidName(const std::string& name);
    // The longest file name a database's name is given: its journal set
    // aside as stale ("<name>.journal.stale"); the others are ".db",
    // "_w.db", "_w.db.bad", ".lock", ".journal", ".journal.next" and
    // ".journal.bad". A longer name would give a file the system refuses
    // to make (a journal that never starts over, a damaged file never set
    // aside), so it is refused at the connect.
    static constexpr size_t kLongestSuffix = sizeof(".journal.stale") - 1;
    static constexpr size_t kMaxNameBytes = NAME_MAX - kLongestSuffix;
    // Database X saves through the file of a database named X_w: such a
    // name is never a database of its own.
    static bool isTemporaryName(const std::string& name);

    // A fold is asked for when the journal's pending records reach this
    // part of the database's text (and at least kMinFoldBytes): each fold
    // then costs a fixed share of every change's own bytes.
    static constexpr size_t kMinFoldBytes = size_t(1) << 20;
    static constexpr size_t kFoldShare = 2;
    // Holes a collection's list may hold beyond as many as its documents.
    static constexpr size_t kSpareHoles = 1024;

private:
    // Appends the record; on failure prints the line and answers false.
    bool journal(DBJournalRecord& record);
    // Asks for a fold when the journal has grown enough.
    void afterChange() noexcept;
    // False, with a printed line, when the totals would pass their bounds.
    bool admits(size_t text, size_t tree, size_t maxDocs, size_t maxDocBytes) const;
    size_t loadBytesFor(size_t tree, size_t maxDocs, size_t maxDocBytes) const;
    // The text a document or a key takes in the database file.
    size_t textOf(const DBValue& value) const;
    size_t keyTextOf(std::string_view key) const;
    void measure();

    DBValue* collectionArray(const std::string& collection) const;
    // Gives an object without "_id" a generated one that no document of the
    // named collection (docs, when it exists) has, nor one in `taken`
    // (which receives it).
    void ensureId(DBValue& document, const std::string& collection, const DBValue* docs,
                  std::unordered_set<std::string>* taken);
    // The collection's id index, built on first use (on a list without
    // holes: only a collection with an index has them).
    DBIdIndex& idIndex(const std::string& collection, const DBValue& docs) const;
    // Runs a change of the collection's index, if it has one.
    void keepIndex(const std::string& collection, DBValue& docs, const std::function<void(DBIdIndex&)>& change);
    // Closes up the holes removals left in a collection's list, in one
    // pass; every one of them, before anything reads the tree whole.
    static void closeHoles(DBValue& docs, const DBIdIndex& index);
    void compact(const std::string& collection) const;
    void compactAll() const;
    // The documents a collection holds, holes left out, and the place among
    // them of a live slot (what the journal records).
    size_t liveCount(const std::string& collection, const DBValue& docs) const;
    size_t placeOf(const std::string& collection, size_t slot) const;
    // The slots of the collection's documents the query matches, in order,
    // at most `limit` of them: from the id index when the query names an
    // "_id", else by visiting the documents.
    void slotsMatching(const std::string& collection, const DBValue& docs, const DBValue& query, size_t limit,
                       std::vector<size_t>& slots) const;
    // False, with a printed line, for a document nested deeper than a
    // database file can hold it.
    bool storable(const DBValue& document) const;
    static int depthOf(const DBValue& value, int depth);

    DBValue::Ptr mRoot;
    std::string mName;
    DBIdGenerator mIds;
    // Built on a collection's first generated id or query by "_id", and kept
    // through every change of it; a load or the collection's end drops it.
    mutable std::map<std::string, DBIdIndex> mIdIndexes;

    std::unique_ptr<QXStoreLock> mLock;
    std::shared_ptr<DBJournal> mJournal;
    // Had at the connect, so that a change never meets a thread that
    // cannot be made after it was made.
    std::shared_ptr<DBFoldThread> mFolds;
    std::shared_ptr<DBFoldWorker> mWorker;
    bool mRefusedAsBusy = false;

    // Totals by the load's own formulas, kept by every change: the text a
    // save writes, the tree's footprint, and what bounds the readers'
    // stacks (the longest collection, the largest document).
    size_t mTextBytes = 0;
    size_t mTreeBytes = 0;
    size_t mMaxDocs = 0;
    size_t mMaxDocBytes = 0;
    mutable std::string mScratch;
};
