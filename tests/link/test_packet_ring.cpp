#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "link/PacketRing.h"

namespace {

// An entry several pages long, like the server's send packets.
struct BigEntry {
    uint8_t bytes[5 * 4096 + 100];
};

// Resident pages of [begin, end).
size_t residentPages(const void* begin, const void* end)
{
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t low = reinterpret_cast<uintptr_t>(begin) / page * page;
    const uintptr_t high = reinterpret_cast<uintptr_t>(end);
    std::vector<unsigned char> flags((high - low + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(low), high - low, flags.data()) != 0)
        return 0;
    size_t count = 0;
    for (unsigned char flag : flags)
        count += flag & 1;
    return count;
}

// Writes an entry's first and last byte (two of its pages) and publishes it.
void pushMarked(PacketRing<BigEntry>& ring, uint8_t mark)
{
    BigEntry& entry = ring.writeSlot();
    entry.bytes[0] = mark;
    entry.bytes[sizeof(entry.bytes) - 1] = mark;
    ring.push();
}

}  // namespace

TEST(PacketRingRelease, TakenEntriesGiveBackTheirPagesWhateverWaitsAndNothingElse)
{
    constexpr int kCapacity = 64;
    constexpr size_t kThreshold = 8 * sizeof(BigEntry);

    // Entries written round the ring three times, with a release tried
    // before every write, taken at once or by a consumer that lags: at most
    // the threshold's worth of taken entries (and the slot in hand) stays
    // resident beside those waiting; without releases all 64 would.
    struct Lag {
        int waiting;
    };
    for (const Lag lag : {Lag{0}, Lag{12}}) {
        SCOPED_TRACE(lag.waiting);
        PacketRing<BigEntry> ring(kCapacity);
        ASSERT_TRUE(ring.valid());
        const BigEntry* base = &ring.writeSlot();
        const BigEntry* end = base + kCapacity;
        for (int i = 0; i < 3 * kCapacity; ++i) {
            ring.releaseDrained(kThreshold);
            pushMarked(ring, static_cast<uint8_t>(i + 1));
            if (ring.size() > lag.waiting) {
                EXPECT_EQ(ring.readSlot().bytes[0], static_cast<uint8_t>(i + 1 - lag.waiting));
                ring.pop();
            }
        }
        EXPECT_LE(residentPages(base, end), 2u * (9u + static_cast<size_t>(lag.waiting)) + 2u);
        EXPECT_GE(residentPages(base, end), 2u);
        // What waits was kept whole.
        for (int i = 0; i < lag.waiting; ++i, ring.pop())
            EXPECT_EQ(ring.readSlot().bytes[sizeof(BigEntry) - 1],
                      static_cast<uint8_t>(3 * kCapacity - lag.waiting + i + 1));
    }

    // What the consumer has not taken stays, written or merely staged.
    struct Case {
        const char* name;
        bool publish;
    };
    for (const Case& c : {Case{"waiting", true}, Case{"staged", false}}) {
        PacketRing<BigEntry> held(kCapacity);
        for (int i = 0; i < 10; ++i) {
            pushMarked(held, 1);
            held.pop();
        }
        // A byte on a page of the entry's own (its ends share pages with
        // the entries beside it).
        constexpr size_t kInside = 2 * 4096;
        BigEntry& kept = held.writeSlot();
        kept.bytes[0] = 0x5A;
        kept.bytes[kInside] = 0x5A;
        if (c.publish)
            held.push();
        else
            held.stage();
        // The taken entries go while one waits (below the threshold nothing
        // goes); the waiting one keeps its bytes.
        const BigEntry& taken = *(&kept - 5);
        EXPECT_EQ(taken.bytes[sizeof(BigEntry) - 1], 1) << c.name;
        EXPECT_FALSE(held.releaseDrained(100 * sizeof(BigEntry))) << c.name;
        EXPECT_TRUE(held.releaseDrained(kThreshold)) << c.name;
        EXPECT_EQ(taken.bytes[sizeof(BigEntry) - 1], 0) << c.name;
        EXPECT_EQ(kept.bytes[0], 0x5A) << c.name;
        EXPECT_EQ(kept.bytes[kInside], 0x5A) << c.name;
        EXPECT_FALSE(held.releaseDrained(0)) << c.name;
        held.publish();
        ASSERT_FALSE(held.empty()) << c.name;
        held.pop();
        // Taken now, it goes too.
        EXPECT_TRUE(held.releaseDrained(1)) << c.name;
        EXPECT_EQ(kept.bytes[kInside], 0) << c.name;
    }
}

TEST(PacketRingRelease, TheSlotAtTheWriteIndexKeepsItsPagesAfterAWholeRound)
{
    // Written past a whole round: everything but the slot in hand is given
    // back, so a producer holding it loses nothing.
    PacketRing<BigEntry> ring(4);
    for (int i = 0; i < 9; ++i) {
        pushMarked(ring, 7);
        ring.pop();
    }
    BigEntry& inHand = ring.writeSlot();
    std::memset(inHand.bytes + 4096, 0x33, 4096 * 3);
    EXPECT_TRUE(ring.releaseDrained(1));
    for (int at = 4096; at < 4096 * 4; at += 1024)
        EXPECT_EQ(inHand.bytes[at], 0x33) << at;
}
