#pragma once

#include "server/db/DBBaseId.h"
#include "server/db/DBJournalFrame.h"

#include <cstdint>
#include <mutex>
#include <string>

struct DBJournalRecord;

// The journal a connected database appends its changes to, beside its file
// ("<name>.journal"). A change costs one append of its own record, whatever
// the database holds; the fold (DBFoldWorker) writes the database file anew
// from time to time and then starts the journal over with what came since.
//
// The store's thread appends; the fold's thread marks a fold, starts the
// journal over and flushes it. Both go through one lock, held for an append
// or for the short swap to a new file, never across a sync or while a
// database is encoded.
//
// A record that could not be written whole is cut off again. When even the
// cut fails (the disk refuses it too), the journal ends in part of a record,
// and a record appended behind it would be lost with it at the next start:
// the journal then takes nothing more, and every write first tries the cut
// again, until it succeeds.
class DBJournal {
public:
    // What was found on disk: the file's whole records end at `validEnd`
    // (0: no file yet; it is made with the first change) and begin after its
    // header's `headerSize` bytes, the next change is stamped `nextSeq`, and
    // the records stamped `applyFrom` and later apply to the database file
    // `base`; `pendingBytes` of them are there.
    struct Position {
        uint64_t validEnd = 0;
        uint64_t headerSize = 0;
        uint64_t nextSeq = 1;
        DBBaseId base;
        uint64_t applyFrom = 1;
        uint64_t pendingBytes = 0;
    };
    // Everything appended up to a moment: the file's end and the next stamp.
    struct Mark {
        uint64_t end = 0;
        uint64_t seq = 1;
    };

    // `database`: the name the journal's header gives (the database's).
    DBJournal(std::string path, std::string database, const Position& position);
    ~DBJournal();
    DBJournal(const DBJournal&) = delete;
    DBJournal& operator=(const DBJournal&) = delete;

    const std::string& path() const { return mPath; }

    // Stamps the record and appends it whole, or leaves the file as it was
    // (a write cut short is cut off again). False with the reason.
    bool append(DBJournalRecord& record, std::string& error);

    Mark mark() const;
    // Bytes of records the database file does not hold yet.
    uint64_t pendingBytes() const;
    // The database file the records apply to, and the first stamp that does.
    DBBaseId base() const;
    uint64_t applyFrom() const;

    // A fold wrote `base`, holding every record stamped below `mark.seq`:
    // says so in the journal before the file lands, so a kill between the
    // two still replays the right records onto whichever file it finds.
    bool markFolded(const DBBaseId& base, const Mark& mark, std::string& error);
    // After the file landed: the journal starts over, naming it, with the
    // records appended since `mark` (a file with the whole journal would
    // grow with every fold).
    bool startOver(const DBBaseId& base, const Mark& mark, std::string& error);
    // After the file landed at a stop: the file holds every record, and the
    // journal goes (the database is its file alone). False with the reason
    // when it stays.
    bool remove(std::string& error);
    // Flushes appended records to the disk (the appends themselves survive
    // a killed process; this keeps them through a power loss too).
    void flush();
    bool dirty() const;
    // Whether the journal's file exists, and whether it ends in part of a
    // record it could not cut off (it then takes no record).
    bool exists() const;
    bool broken() const;

private:
    bool openForAppend(std::string& error);
    bool writeLocked(const std::string& bytes, std::string& error);

    const std::string mPath;
    const std::string mDatabase;
    mutable std::mutex mMutex;
    // Taken before mMutex, by a flush for its whole sync and by the swap to
    // a started-over file: a descriptor being synced is never closed.
    std::mutex mSyncMutex;
    int mFd = -1;
    Position mPosition;
    bool mDirty = false;
    // The file ends in part of a record past validEnd (see above).
    bool mBroken = false;
    // Where the last fold's mark lies in the file (left out when the
    // journal starts over).
    uint64_t mFoldedStart = 0;
    uint64_t mFoldedEnd = 0;
};
