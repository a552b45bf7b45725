#pragma once

#include <cstdint>
#include <string>

// Makes "_id" texts: the time in seconds since 1970 followed by a six-digit
// sequence number that starts at a random value and counts up with every id,
// so two ids of one process never repeat within a second (up to a million a
// second) and two processes rarely meet. The store still checks each new id
// against its collection.
class DBIdGenerator {
public:
    // Seconds since 1970.
    using Clock = long long (*)();

    DBIdGenerator();
    // Counts on from sequence (the next id has sequence + 1) on the given
    // clock: tests make the ids known in advance.
    DBIdGenerator(uint32_t sequence, Clock clock);

    std::string next();

private:
    uint32_t mSequence;
    Clock mClock;
};
