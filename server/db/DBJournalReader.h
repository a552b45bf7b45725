#pragma once

#include "server/db/DBJournalFrame.h"
#include "server/db/DBJournalRecord.h"

#include <cstdint>
#include <string>
#include <vector>

// Reads a journal file record by record, front to back, a block at a time:
// a journal of any length costs one block and its largest record. A record
// is sized only after its length was checked against what the file still
// holds. Reading stops at the first frame that is cut short, fails its
// checksum, holds no well-formed record or carries a stamp no later than the
// record before it (a journal never holds a change twice); what came before
// stands. A read the system fails is no end of the journal: it ends the
// reading as Failed, and the caller fails its whole operation.
class DBJournalReader {
public:
    // Failed: the file cannot be read; NoHeader: it is no journal.
    enum class Status { Ok, Missing, Failed, NoHeader };
    // How the reading ended: after the last record, with a frame cut short
    // at the end of the file (a write the process did not finish), with
    // bytes that are no record, or with a read that failed (error()).
    enum class End { Clean, Torn, Damaged, Failed };

    DBJournalReader() = default;
    ~DBJournalReader();
    DBJournalReader(const DBJournalReader&) = delete;
    DBJournalReader& operator=(const DBJournalReader&) = delete;

    Status open(const std::string& path, std::string& error);
    const DBJournalFrame::Header& header() const { return mHeader; }
    // Takes in what was appended to the file since it was opened (the
    // file is read through the descriptor opened, whatever replaced the
    // name meanwhile). False when the system fails the call.
    bool refresh(std::string& error);

    // The next record, whose views stay valid until the next call; false at
    // the end. `peekOnly` reads the kind and the stamp alone.
    bool next(DBJournalRecord& record, bool peekOnly = false);
    // Back to the first record.
    void rewind();

    // Where the last record read began and where it ended.
    uint64_t recordStart() const { return mRecordStart; }
    uint64_t position() const { return mPos; }
    End end() const { return mEnd; }
    // Why the reading failed (End::Failed).
    const std::string& error() const { return mError; }
    uint64_t fileSize() const { return mFileSize; }

private:
    // At least `n` bytes from mPos in the window, else false (with mError
    // set when a read failed).
    bool fill(size_t n);

    std::string mPath;
    int mFd = -1;
    DBJournalFrame::Header mHeader;
    uint64_t mFileSize = 0;
    uint64_t mPos = 0;
    uint64_t mRecordStart = 0;
    // The stamp of the last record read (0 before the first).
    uint64_t mLastSeq = 0;
    End mEnd = End::Clean;
    std::string mError;
    // The window of the file held, starting at mWindowStart.
    std::vector<uint8_t> mWindow;
    uint64_t mWindowStart = 0;
};
