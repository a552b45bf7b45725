#pragma once

#include "server/db/DBBaseId.h"
#include "server/db/DBJournal.h"
#include "server/db/DBLoadBudget.h"
#include "server/db/DBValue.h"

#include <atomic>
#include <string>

// Builds a database's tree from its files: the database file (or, when a
// first save stopped before its rename, the "_w" file), then the journal's
// records that file does not hold yet. Every allocation of the load is
// charged to a DBLoadBudget first; the text is bounded by
// DBCodec::kMaxTextSize and the file by DBCodec::kMaxFileSize.
class DBLoader {
public:
    struct Paths {
        std::string database;
        std::string temporary;
        std::string journal;
        // The database's name, as its journal's header gives it.
        std::string name;
    };
    // "./db/<name>.db", "./db/<name>_w.db", "./db/<name>.journal".
    static Paths pathsOf(const std::string& name);

    enum class Status { Ok, Failed, Cancelled };

    struct Result {
        Status status = Status::Failed;
        DBValue::Ptr root;
        // The database file read, and where the journal stands.
        DBBaseId base;
        DBJournal::Position journal;
        // Lines worth a look that did not stop the load (a journal cut
        // short, a file set aside).
        std::string notes;
        std::string error;
    };

    // With `repair`, the load also puts the files in order for a store that
    // will write them: a complete "_w" file standing in for a missing
    // database file is renamed into its place, and a journal that belongs
    // to another file or another database is set aside ("<journal>.stale").
    // Without it (a tool reading the files of a running server) nothing is
    // changed, and the files are read as one moment's: the journal is
    // opened before the database file, so a fold landing meanwhile leaves
    // the journal read naming the file read. A read the system fails fails
    // the load (nothing is cut or set aside for it). `cancel`, when set,
    // stops the load between records. `budgetLimit`: what the tree and the
    // readers may take (a smaller one for tests).
    static Result load(const Paths& paths, bool repair, const std::atomic<bool>* cancel = nullptr,
                       size_t budgetLimit = DBLoadBudget::kMaxTreeBytes);

    // Replays the journal records stamped [from, below) onto a tree (a
    // fold: below is the fold's mark, and every record below it lies before
    // `end` in the file). False with the reason, also when the journal
    // cannot be read up to `end` whole: a fold never lands a file short of
    // a change.
    static bool replay(const std::string& journalPath, uint64_t from, uint64_t below, uint64_t end, DBValue& root,
                       DBLoadBudget& budget, const std::atomic<bool>* cancel, std::string& error);

    enum class FileStatus { Ok, Missing, Unreadable, Damaged };
    // Reads and decodes a database file into a tree.
    static FileStatus loadFile(const std::string& path, DBValue::Ptr& root, DBBaseId& base, DBLoadBudget& budget,
                               std::string& error);
};
