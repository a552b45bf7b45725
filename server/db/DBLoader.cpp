#include "server/db/DBLoader.h"

#include "server/db/DBCodec.h"
#include "server/db/DBFile.h"
#include "server/db/DBJournalReader.h"
#include "server/db/DBJournalReplay.h"
#include "server/db/DBJson.h"

#include <cstdio>

namespace {

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Moves a file out of the way for a person to look at; false when it stays.
bool setAside(const std::string& path, const std::string& aside)
{
    return std::rename(path.c_str(), aside.c_str()) == 0;
}

}  // namespace

DBLoader::Paths DBLoader::pathsOf(const std::string& name)
{
    return Paths{"./db/" + name + ".db", "./db/" + name + "_w.db", "./db/" + name + ".journal", name};
}

DBLoader::FileStatus DBLoader::loadFile(const std::string& path, DBValue::Ptr& root, DBBaseId& base,
                                        DBLoadBudget& budget, std::string& error)
{
    std::vector<uint8_t> bytes;
    const DBFile::ReadStatus read = DBFile::readAll(path, bytes, error, DBCodec::kMaxFileSize);
    if (read == DBFile::ReadStatus::Missing)
        return FileStatus::Missing;
    if (read != DBFile::ReadStatus::Ok)
        return FileStatus::Unreadable;
    base = DBBaseId::of(bytes.data(), bytes.size());
    if (!DBCodec::decodeInPlace(bytes, error))
        return FileStatus::Damaged;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    DBJsonParseResult parsed = parseJsonDocument(text, &budget);
    if (!parsed.document) {
        error = parsed.error;
        return FileStatus::Damaged;
    }
    root = std::move(parsed.document);
    return FileStatus::Ok;
}

bool DBLoader::replay(const std::string& journalPath, uint64_t from, uint64_t below, uint64_t end, DBValue& root,
                      DBLoadBudget& budget, const std::atomic<bool>* cancel, std::string& error)
{
    DBJournalReader reader;
    const DBJournalReader::Status status = reader.open(journalPath, error);
    if (status == DBJournalReader::Status::Missing) {
        if (from < below)
            error = journalPath + " is missing";
        return from >= below;
    }
    if (status != DBJournalReader::Status::Ok)
        return false;
    DBJournalReplay replay(root, budget);
    DBJournalRecord record;
    bool reached = false;
    while (reader.next(record)) {
        if (cancelled(cancel)) {
            error = "cancelled";
            return false;
        }
        if (record.seq >= below) {
            reached = true;
            break;
        }
        if (record.seq < from || record.kind == DBJournalRecord::Folded)
            continue;
        if (!replay.apply(record, error))
            return false;
    }
    // Every record below the mark lies before its end: a reading that
    // stopped short of it (a failed read, bytes that are no record) would
    // fold a file without them.
    if (!reached && reader.position() < end) {
        error = reader.end() == DBJournalReader::End::Failed
                    ? reader.error()
                    : journalPath + " cannot be read whole (at byte " + std::to_string(reader.position()) + " of " +
                          std::to_string(end) + ")";
        return false;
    }
    replay.finish();
    return true;
}

DBLoader::Result DBLoader::load(const Paths& paths, bool repair, const std::atomic<bool>* cancel, size_t budgetLimit)
{
    Result result;
    DBLoadBudget budget(budgetLimit);

    // The journal is opened first: a fold that lands while the file is read
    // leaves the journal opened naming the file read, or (having started
    // over) naming one the file read is no older than.
    DBJournalReader reader;
    std::string error;
    const DBJournalReader::Status status = reader.open(paths.journal, error);
    if (status == DBJournalReader::Status::Failed) {
        result.error = error;
        return result;
    }

    // The database file, or what stands in for it.
    const FileStatus found = loadFile(paths.database, result.root, result.base, budget, result.error);
    if (found == FileStatus::Unreadable || found == FileStatus::Damaged)
        return result;
    if (found == FileStatus::Missing) {
        // Saves replace the database file by renaming, so it only goes
        // missing when the database is new or a first save stopped before
        // its rename (or an older save between its removal and its rename):
        // a complete "_w" file then holds the latest content.
        std::string tempError;
        const FileStatus temp = loadFile(paths.temporary, result.root, result.base, budget, tempError);
        if (temp == FileStatus::Missing) {
            result.root = DBValue::makeObject();
        } else if (temp == FileStatus::Ok) {
            // It becomes the database file at once: the next save writes
            // the "_w" file again, and a kill during that write must leave
            // a whole file behind.
            if (repair && !setAside(paths.temporary, paths.database)) {
                result.error = "cannot rename " + paths.temporary + " to " + paths.database;
                result.root.reset();
                return result;
            }
        } else if (temp == FileStatus::Unreadable) {
            result.error = tempError;
            return result;
        } else {
            // A first save cut short: the database had no content yet. The
            // torn file is kept aside for inspection rather than overwritten
            // by the next save.
            if (repair && !setAside(paths.temporary, paths.temporary + ".bad")) {
                result.error = paths.temporary + " cannot be read (" + tempError + ")";
                return result;
            }
            result.root = DBValue::makeObject();
            result.base = DBBaseId::absent();
            budget = DBLoadBudget(budgetLimit);
            result.notes += "unfinished first save (" + tempError + ")" +
                            (repair ? " moved to " + paths.temporary + ".bad" : std::string()) + "; starting empty\n";
        }
    }

    // The journal: which of its records the file lacks, then those records.
    DBJournal::Position& position = result.journal;
    position.base = result.base;
    if (status == DBJournalReader::Status::Missing) {
        result.status = Status::Ok;
        return result;
    }
    // What was appended while the file was read belongs to the moment read.
    if (status == DBJournalReader::Status::Ok && !reader.refresh(error)) {
        result.error = error;
        result.root.reset();
        return result;
    }
    if (status == DBJournalReader::Status::NoHeader) {
        if (repair && !setAside(paths.journal, paths.journal + ".bad")) {
            result.error = error;
            result.root.reset();
            return result;
        }
        result.notes += error + (repair ? "; set aside as " + paths.journal + ".bad" : std::string()) + "\n";
        result.status = Status::Ok;
        return result;
    }

    // Another database's journal (copied beside this one's file) holds
    // changes of other documents, whatever file it names.
    const std::string& owner = reader.header().database;
    if (!owner.empty() && owner != paths.name) {
        if (repair && !setAside(paths.journal, paths.journal + ".stale")) {
            result.error = "cannot set aside " + paths.journal;
            result.root.reset();
            return result;
        }
        result.notes += paths.journal + " belongs to database \"" + owner + "\"" +
                        (repair ? "; set aside as " + paths.journal + ".stale" : std::string("; left out")) + "\n";
        result.status = Status::Ok;
        return result;
    }

    bool belongs = reader.header().base == result.base;
    uint64_t applyFrom = reader.header().firstSeq;
    uint64_t lastSeq = reader.header().firstSeq - 1;
    DBJournalRecord record;
    while (reader.next(record)) {
        lastSeq = record.seq;
        if (record.kind == DBJournalRecord::Folded && record.base == result.base) {
            belongs = true;
            applyFrom = record.foldedBelow;
        }
    }
    if (reader.end() == DBJournalReader::End::Failed) {
        // Not damage: the records past the failed read are unknown, and
        // nothing may be cut for them.
        result.error = reader.error();
        result.root.reset();
        return result;
    }
    const uint64_t validEnd = reader.position();
    if (reader.end() != DBJournalReader::End::Clean)
        result.notes +=
            paths.journal + ": " +
            (reader.end() == DBJournalReader::End::Torn ? "a record cut short" : "bytes that are no record") +
            " at byte " + std::to_string(validEnd) + " of " + std::to_string(reader.fileSize()) + " (dropped)\n";
    position.nextSeq = lastSeq + 1;
    if (!belongs) {
        // Written for another version of the database file (one put there
        // by hand, or restored): replaying it would change the wrong
        // documents. The file found is taken as it is.
        if (repair && !setAside(paths.journal, paths.journal + ".stale")) {
            result.error = "cannot set aside " + paths.journal;
            result.root.reset();
            return result;
        }
        result.notes += paths.journal + " belongs to another version of " + paths.database +
                        (repair ? "; set aside as " + paths.journal + ".stale" : std::string("; left out")) + "\n";
        result.status = Status::Ok;
        return result;
    }

    reader.rewind();
    DBJournalReplay replay(*result.root, budget);
    while (reader.next(record)) {
        if (cancelled(cancel)) {
            result.status = Status::Cancelled;
            result.root.reset();
            return result;
        }
        if (record.kind == DBJournalRecord::Folded || record.seq < applyFrom)
            continue;
        if (!replay.apply(record, result.error)) {
            result.error = paths.journal + ": " + result.error;
            result.root.reset();
            return result;
        }
        position.pendingBytes += reader.position() - reader.recordStart();
    }
    if (reader.end() == DBJournalReader::End::Failed || reader.position() != validEnd) {
        result.error = reader.end() == DBJournalReader::End::Failed
                           ? reader.error()
                           : paths.journal + " read differently the second time (at byte " +
                                 std::to_string(reader.position()) + " of " + std::to_string(validEnd) + ")";
        result.root.reset();
        return result;
    }
    replay.finish();
    position.validEnd = validEnd;
    position.headerSize = reader.header().size;
    position.applyFrom = applyFrom;
    result.status = Status::Ok;
    return result;
}
