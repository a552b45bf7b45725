#pragma once

#include <cstddef>
#include <deque>
#include <utility>

#include "ui/QXInputRecord.h"

// A text input's undo or redo stack, bounded by the bytes its records hold:
// a player who selects a long text and pastes over it again and again keeps
// a copy of the replaced text a record, so past the bound the oldest records
// go (those the player would undo last).
class QXInputRecords {
public:
    // What one record costs: its text and its place in the stack.
    static std::size_t bytesOf(const QXInputRecord& record) { return sizeof(QXInputRecord) + record.text.capacity(); }

    // Adds record on top, then drops the oldest until the stack holds at
    // most maxBytes (the record itself always stays).
    void push(QXInputRecord record, std::size_t maxBytes)
    {
        mBytes += bytesOf(record);
        mRecords.push_back(std::move(record));
        while (mBytes > maxBytes && mRecords.size() > 1) {
            mBytes -= bytesOf(mRecords.front());
            mRecords.pop_front();
        }
    }
    // Takes the top record off and answers it; the stack must not be empty.
    QXInputRecord pop()
    {
        QXInputRecord record = std::move(mRecords.back());
        mRecords.pop_back();
        mBytes -= bytesOf(record);
        return record;
    }
    void clear()
    {
        std::deque<QXInputRecord>().swap(mRecords);
        mBytes = 0;
    }

    bool empty() const { return mRecords.empty(); }
    std::size_t size() const { return mRecords.size(); }
    std::size_t bytes() const { return mBytes; }
    const QXInputRecord& operator[](std::size_t i) const { return mRecords[i]; }

private:
    std::deque<QXInputRecord> mRecords;
    std::size_t mBytes = 0;
};
