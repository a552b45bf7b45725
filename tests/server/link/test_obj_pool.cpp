#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "server/link/Obj.h"
#include "server/link/ObjIDManager.h"
#include "server/link/ObjPool.h"

namespace {

// The ids a model of the manager holds, sorted. A sorted vector keeps the
// model's own steps cheap, so the random walk can be long.
using HeldIds = std::vector<int>;

// The lowest id no one holds, as every take must give: held ids below it
// are exactly 0, 1, 2 ..., so it is the first index whose id differs.
int lowestFree(const HeldIds& held)
{
    size_t low = 0;
    size_t high = held.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (held[mid] == static_cast<int>(mid))
            low = mid + 1;
        else
            high = mid;
    }
    const int id = static_cast<int>(low);
    return id < ObjIDManager::kCapacity ? id : -1;
}

// Holds the lowest free id, which goes at its own index. (The checked
// containers' lower_bound proves the whole range sorted on each call.)
void hold(HeldIds& held, int lowest)
{
    held.insert(held.begin() + lowest, lowest);
}

// The pool's objects hold ids 0 to capacity - 1 in creation order from the
// start, whether or not they have been made yet: other objects get the ids
// after them, and a lookup of a free pool object's id finds that object.
TEST(ObjPoolTest, IdsAreHeldFromTheStartAndObjectsMadeAsNeeded)
{
    ObjIDManager ids;
    ObjPool pool(ids, 5000);
    EXPECT_EQ(pool.capacity(), 5000);
    EXPECT_EQ(pool.made(), 0);
    Obj other;
    EXPECT_EQ(ids.take(&other), 5000);
    EXPECT_EQ(ids.freeCount(), ObjIDManager::kCapacity - 5001);

    Obj* first = pool.take();
    EXPECT_EQ(first->id, 0);
    EXPECT_EQ(first->poolIndex, 0);
    EXPECT_LT(pool.made(), pool.capacity());
    EXPECT_EQ(ids.lookup(0), first);

    // A free object far past what was made: found, reset, free.
    Obj* far = ids.lookup(4321);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->id, 4321);
    EXPECT_EQ(far->poolIndex, -1);
    EXPECT_EQ(far->type, -1);
    EXPECT_EQ(far->positionX, -1);
    EXPECT_GE(pool.made(), 4322);
    EXPECT_EQ(ids.lookup(4321), far);
    // Taken in creation order, the objects of those ids come out.
    for (int i = 1; i < 5000; ++i) {
        Obj* obj = pool.take();
        ASSERT_EQ(obj->id, i);
        if (i == 4321) {
            EXPECT_EQ(obj, far);
        }
    }
    EXPECT_EQ(ids.lookup(5000), &other);
    EXPECT_EQ(ids.lookup(5001), nullptr);  // free
}

// A full pool grows by half, with the lowest ids free at that moment; the
// pool gives every id back when it goes.
TEST(ObjPoolTest, GrowthTakesTheLowestFreeIdsAndTheEndGivesAllBack)
{
    ObjIDManager ids;
    Obj other;
    EXPECT_EQ(ids.take(&other), 0);
    std::set<int> seen;
    {
        ObjPool pool(ids, 4);
        EXPECT_EQ(ids.take(&other), 5);
        for (int i = 0; i < 7; ++i)
            seen.insert(pool.take()->id);
        // 4, then 6 (ids 6 and 7), then 9 (ids 8 to 10).
        EXPECT_EQ(pool.capacity(), 9);
        EXPECT_EQ(ids.take(&other), 11);
        pool.release(3);
        EXPECT_EQ(pool.inUse(), 6);
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 6, 7, 8}));
    EXPECT_EQ(ids.freeCount(), ObjIDManager::kCapacity - 3);
    EXPECT_EQ(ids.take(&other), 1);
    EXPECT_EQ(ids.lookup(11), &other);
    EXPECT_EQ(ids.lookup(10), nullptr);
}

// Once every id is taken, a full pool makes no object without one: take
// gives nothing and keeps nothing, however often it is asked, and grows again
// as soon as an id is given back.
TEST(ObjPoolTest, WithoutFreeIdsAFullPoolGivesNothingAndKeepsNothing)
{
    ObjIDManager ids;
    ObjPool pool(ids, 4);
    Obj other;
    std::vector<int> others;
    while (ids.freeCount() > 3)
        others.push_back(ids.take(&other));
    std::set<int> seen;
    for (int i = 0; i < 7; ++i) {
        Obj* obj = pool.take();
        ASSERT_NE(obj, nullptr);
        ASSERT_GE(obj->id, 0);
        seen.insert(obj->id);
    }
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(ids.freeCount(), 0);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(pool.take(), nullptr);
    EXPECT_EQ(pool.inUse(), 7);
    EXPECT_EQ(pool.capacity(), 7);
    EXPECT_EQ(pool.made(), 7);

    // A released object is taken again, with its id.
    Obj* third = pool.at(2);
    pool.release(2);
    EXPECT_EQ(pool.take(), third);
    // An id given back elsewhere lets the pool grow by it.
    ids.release(others[1000]);
    Obj* grown = pool.take();
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown->id, others[1000]);
    EXPECT_EQ(ids.lookup(others[1000]), grown);
    EXPECT_EQ(pool.take(), nullptr);
}

// CPU time of this thread, so other work on the machine does not count.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double secondsToTake(int count)
{
    ObjIDManager ids;
    ObjPool pool(ids);
    const double start = threadSeconds();
    for (int i = 0; i < count; ++i)
        pool.take();
    return threadSeconds() - start;
}

// Taking objects costs the same each however many there are: the pool's
// list of objects grows by half, never by the block just made (which copied
// the whole list for every 1,024 objects, 18 s and more for 250,000 at half
// a million).
TEST(ObjPoolTest, TakingFourTimesAsManyObjectsTakesAboutFourTimesAsLong)
{
    constexpr int kCount = 100000;
    const double once = std::min(secondsToTake(kCount), secondsToTake(kCount));
    const double fourTimes = secondsToTake(4 * kCount);
    EXPECT_LT(fourTimes, 10 * once) << once << " s for " << kCount << ", " << fourTimes << " s for four times as many";
}

// Makes one object per reserved id when it is looked up.
class TestReserver : public ObjIDManager::Reserver {
public:
    explicit TestReserver(ObjIDManager& ids) : mIds(ids) {}
    Obj* materialise(int id) override
    {
        mMade.emplace_back(new Obj());
        mMade.back()->id = id;
        mIds.fill(id, mMade.back().get());
        return mMade.back().get();
    }

private:
    ObjIDManager& mIds;
    std::vector<std::unique_ptr<Obj>> mMade;
};

// Takes, reservations and releases in any order give what taking the lowest
// free id one at a time gives, whether an id goes back from the top of
// those ever used or from below it.
TEST(ObjIDManagerTest, EveryTakeGetsTheLowestFreeId)
{
    std::mt19937 random(7);
    ObjIDManager ids;
    TestReserver reserver(ids);
    HeldIds held;
    Obj obj;
    for (int step = 0; step < 20000; ++step) {
        const int what = static_cast<int>(random() % 4);
        if (what == 3) {
            const int count = 1 + static_cast<int>(random() % 5);
            const std::vector<int> got = ids.reserve(count, &reserver);
            ASSERT_EQ(got.size(), static_cast<size_t>(count));
            for (int id : got) {
                const int expected = lowestFree(held);
                ASSERT_EQ(id, expected) << "step " << step;
                hold(held, expected);
            }
            // A reserved id's object is made when it is first looked up.
            Obj* made = ids.lookup(got.back());
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->id, got.back());
            EXPECT_EQ(ids.lookup(got.back()), made);
        } else if (what == 0 || held.empty()) {
            const int expected = lowestFree(held);
            ASSERT_EQ(ids.take(&obj), expected) << "step " << step;
            hold(held, expected);
        } else {
            // Mostly the highest held ids, so the top shrinks and regrows.
            const size_t back = 1 + random() % (what == 1 ? 3 : held.size());
            const size_t at = held.size() - std::min(back, held.size());
            const int id = held[at];
            ids.release(id);
            ids.release(id);  // a second release changes nothing
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(at));
            ASSERT_EQ(ids.lookup(id), nullptr);
        }
        ASSERT_EQ(ids.freeCount(), ObjIDManager::kCapacity - static_cast<int>(held.size())) << "step " << step;
    }
    for (int id : held)
        EXPECT_NE(ids.lookup(id), nullptr);
}

}  // namespace
