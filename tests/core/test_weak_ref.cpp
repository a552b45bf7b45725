// The weak reference on its own: every way a reference is made, copied,
// moved, reset and let go, on both sides of the object's death. Run under
// ASan and LeakSanitizer, so a read of the freed object or of a freed shared
// block, or a block nobody frees, fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/QXDisposePool.h"
#include "core/QXLifetime.h"
#include "core/QXObject.h"
#include "core/QXWeakRef.h"

namespace {

struct Thing : QXWeakTarget {
    explicit Thing(int v = 0) : value(v) {}
    int value;
};

struct Derived : Thing {
    using Thing::Thing;
};

// Makes a reference to itself while its own destructor runs: it must still
// read null once the object is gone.
struct SelfWatcher : QXWeakTarget {
    explicit SelfWatcher(QXWeakRef<SelfWatcher>* slot) : mSlot(slot) {}
    ~SelfWatcher() { *mSlot = this; }
    QXWeakRef<SelfWatcher>* mSlot;
};

// Deletes where the optimiser cannot see. A reference keeps the address of
// its dead object, never read again; with the delete inlined beside a copy
// of that reference, GCC's use-after-free check calls the copied address a
// use of the freed object.
[[gnu::noinline]] void destroy(Thing* thing)
{
    delete thing;
}

TEST(QXWeakRefTest, EmptyReferenceIsNullAndNotExpired)
{
    QXWeakRef<Thing> none;
    QXWeakRef<Thing> fromNull(nullptr);
    for (const QXWeakRef<Thing>* ref : {&none, &fromNull}) {
        EXPECT_EQ(ref->get(), nullptr);
        EXPECT_FALSE(*ref);
        EXPECT_FALSE(ref->expired());
    }
}

TEST(QXWeakRefTest, ReferencesOutlivingTheObjectReadNull)
{
    auto* thing = new Thing(7);
    QXWeakRef<Thing> first(thing);
    QXWeakRef<Thing> copy = first;
    QXWeakRef<Thing> assigned;
    assigned = thing;
    EXPECT_EQ(first.get(), thing);
    EXPECT_EQ(copy->value, 7);
    EXPECT_TRUE(assigned);
    destroy(thing);

    for (const QXWeakRef<Thing>* ref : {&first, &copy, &assigned}) {
        EXPECT_EQ(ref->get(), nullptr);
        EXPECT_FALSE(*ref);
        EXPECT_TRUE(ref->expired());
    }
    // Copies and moves made after the death still see it dead, and letting
    // them go in any order frees the shared block exactly once.
    QXWeakRef<Thing> lateCopy(copy);
    QXWeakRef<Thing> lateMove(std::move(first));
    EXPECT_TRUE(lateCopy.expired());
    EXPECT_TRUE(lateMove.expired());
    EXPECT_FALSE(first.expired());  // moved from: empty
    copy.reset();
    EXPECT_FALSE(copy.expired());
    assigned = lateCopy;
    EXPECT_TRUE(assigned.expired());
}

TEST(QXWeakRefTest, ObjectOutlivingEveryReferenceKeepsWorking)
{
    Thing thing(3);
    {
        QXWeakRef<Thing> a(&thing);
        QXWeakRef<Thing> b(a);
        QXWeakRef<Thing> c(std::move(b));
        EXPECT_EQ(c.get(), &thing);
    }
    // The block stays with the object: a later reference shares it.
    QXWeakRef<Thing> later(&thing);
    EXPECT_EQ(later.get(), &thing);
    later.reset();
    EXPECT_EQ(later.get(), nullptr);
    EXPECT_FALSE(later.expired());
}

TEST(QXWeakRefTest, CopyMoveAndResetBetweenObjects)
{
    auto* one = new Thing(1);
    Thing two(2);
    QXWeakRef<Thing> a(one);
    QXWeakRef<Thing> b(&two);

    a = b;  // a lets go of one, shares two
    EXPECT_EQ(a.get(), &two);
    EXPECT_EQ(b.get(), &two);
    QXWeakRef<Thing>& self = a;
    a = self;  // self-assignment keeps the reference
    EXPECT_EQ(a.get(), &two);
    a = std::move(self);
    EXPECT_EQ(a.get(), &two);

    QXWeakRef<Thing> c(one);
    b = std::move(c);
    EXPECT_EQ(b.get(), one);
    EXPECT_EQ(c.get(), nullptr);
    EXPECT_FALSE(c.expired());

    b.reset(&two);
    b.reset(&two);  // the same object again
    EXPECT_EQ(b.get(), &two);
    b = one;
    delete one;
    EXPECT_TRUE(b.expired());
    EXPECT_EQ(a.get(), &two);  // a reference to another object is untouched
    b = a;                     // from a dead reference to a live one
    EXPECT_EQ(b.get(), &two);
    EXPECT_FALSE(b.expired());
}

TEST(QXWeakRefTest, DerivedObjectsAndContainersOfReferences)
{
    std::vector<QXWeakRef<Thing>> refs;
    std::vector<std::unique_ptr<Derived>> things;
    for (int i = 0; i < 20; ++i) {
        things.push_back(std::make_unique<Derived>(i));
        refs.emplace_back(things.back().get());  // the vector moves references as it grows
    }
    for (int i = 0; i < 20; i += 2)
        things[static_cast<size_t>(i)].reset();
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        if (i % 2 == 0) {
            EXPECT_EQ(refs[static_cast<size_t>(i)].get(), nullptr);
        } else {
            ASSERT_NE(refs[static_cast<size_t>(i)].get(), nullptr);
            EXPECT_EQ(refs[static_cast<size_t>(i)]->value, i);
        }
    }
    refs.erase(refs.begin(), refs.begin() + 5);
    EXPECT_EQ(refs.front().get(), things[5].get());
}

TEST(QXWeakRefTest, CopyOfAnObjectHasReferencesOfItsOwn)
{
    auto* original = new Thing(4);
    QXWeakRef<Thing> toOriginal(original);
    Thing copy(*original);
    QXWeakRef<Thing> toCopy(&copy);
    Thing assigned;
    assigned = *original;
    delete original;
    EXPECT_TRUE(toOriginal.expired());
    EXPECT_EQ(toCopy.get(), &copy);
    EXPECT_EQ(copy.value, 4);
    QXWeakRef<Thing> toAssigned(&assigned);
    EXPECT_EQ(toAssigned.get(), &assigned);
}

TEST(QXWeakRefTest, NewObjectAtTheSameAddressIsNotTheOldOne)
{
    alignas(Thing) unsigned char storage[sizeof(Thing)];
    Thing* first = new (storage) Thing(1);
    QXWeakRef<Thing> old(first);
    first->~Thing();
    Thing* second = new (storage) Thing(2);
    EXPECT_EQ(old.get(), nullptr);
    EXPECT_TRUE(old.expired());
    QXWeakRef<Thing> fresh(second);
    EXPECT_EQ(fresh.get(), second);
    second->~Thing();
    EXPECT_EQ(fresh.get(), nullptr);
}

TEST(QXWeakRefTest, ReferenceMadeWhileTheObjectDiesReadsNullAfterwards)
{
    QXWeakRef<SelfWatcher> slot;
    delete new SelfWatcher(&slot);
    EXPECT_EQ(slot.get(), nullptr);
    EXPECT_TRUE(slot.expired());
}

}  // namespace

// A delete that waits for the engine to leave the object (a script deleting
// it inside a callback): weak references read null at once, while the way
// back from what it owns (untilFreed) keeps reaching it until the memory goes.
TEST(QXWeakRefTest, DeadButNotFreedReadsNullExceptUntilFreed)
{
    struct Owner : QXObject {
        int owned = 2;
    };
    auto* owner = new Owner();
    QXWeakRef<Owner> watcher(owner);
    QXWeakRef<Owner> holder(owner);
    {
        QXLifetime::CallScope inside;
        ASSERT_TRUE(QXLifetime::letGo(owner));
        EXPECT_TRUE(owner->isDying());
        EXPECT_EQ(watcher.get(), nullptr);
        EXPECT_TRUE(watcher.expired());
        ASSERT_EQ(holder.untilFreed(), owner);
        // An owned object leaving its dead owner still finds it.
        --holder.untilFreed()->owned;
        // A reference taken now is dead from the start, but reaches it too.
        QXWeakRef<Owner> late(owner);
        EXPECT_EQ(late.get(), nullptr);
        EXPECT_EQ(late.untilFreed(), owner);
        // Inside a call the flush leaves it alone.
        QXLifetime::flush();
        EXPECT_EQ(holder.untilFreed(), owner);
        EXPECT_EQ(QXLifetime::pending(), 1);
    }
    QXLifetime::flush();
    EXPECT_EQ(QXLifetime::pending(), 0);
    EXPECT_EQ(holder.untilFreed(), nullptr);
    EXPECT_EQ(watcher.get(), nullptr);
}

namespace {

// A holder that frees its pieces itself; it lets a piece go only when told
// it may.
struct Holder : QXObject {
    std::vector<QXObject*> pieces;
    bool agrees = false;
    ~Holder() override
    {
        for (QXObject* piece : pieces)
            delete piece;
    }
    QXObject* add()
    {
        pieces.push_back(new QXObject());
        pieces.back()->setHolder(this);
        return pieces.back();
    }
    bool releaseHeld(QXObject* held) override
    {
        if (!agrees)
            return false;
        pieces.erase(std::find(pieces.begin(), pieces.end(), held));
        return true;
    }
};

}  // namespace

// A script's free of a held piece asks its holder first: refused with
// nothing done while the holder keeps it, and by every way a script frees
// (delete, the dispose pool), so the holder never frees it a second time.
TEST(QXLifetimeTest, AHeldPieceIsFreedOnlyWhenItsHolderLetsItGo)
{
    auto* holder = new Holder();
    QXObject* kept = holder->add();
    EXPECT_EQ(kept->holder(), holder);
    EXPECT_FALSE(QXLifetime::letGo(kept));
    EXPECT_FALSE(kept->isDying());
    kept->autoDispose = true;
    kept->dispose();
    QXDisposePool::instance()->deleteCurrent();
    EXPECT_EQ(holder->pieces.size(), 1u);

    holder->agrees = true;
    QXWeakRef<QXObject> watch(kept);
    {
        QXLifetime::CallScope inside;
        EXPECT_TRUE(QXLifetime::letGo(kept));
        EXPECT_TRUE(holder->pieces.empty());
        EXPECT_EQ(watch.get(), nullptr);
        EXPECT_EQ(kept->holder(), nullptr);
    }
    QXLifetime::flush();
    EXPECT_EQ(watch.untilFreed(), nullptr);

    // The dispose pool asks the same way.
    QXObject* disposed = holder->add();
    disposed->autoDispose = true;
    disposed->dispose();
    QXDisposePool::instance()->deleteCurrent();
    EXPECT_TRUE(holder->pieces.empty());
    delete holder;
}

// Frees of values that are not engine objects wait for the flush inside a
// script call, in the order they were asked, and run at once outside one.
TEST(QXLifetimeTest, LaterFreesWaitForTheFlushInsideACall)
{
    std::vector<int> order;
    QXLifetime::later([&order] { order.push_back(1); });
    EXPECT_EQ(order, std::vector<int>({1}));
    {
        QXLifetime::CallScope inside;
        QXLifetime::later([&order] { order.push_back(2); });
        QXLifetime::later([&order] {
            order.push_back(3);
            QXLifetime::later([&order] { order.push_back(4); });
        });
        QXLifetime::flush();
        EXPECT_EQ(order.size(), 1u);
        EXPECT_EQ(QXLifetime::pending(), 2);
    }
    QXLifetime::flush();
    EXPECT_EQ(order, std::vector<int>({1, 2, 3, 4}));
    EXPECT_EQ(QXLifetime::pending(), 0);
}

// A destructor may still tell listeners (a part it lets go of dispatches
// its dispose); by then the object is dead to scripts, whose values of it
// the destroy observers have already cleared.
TEST(QXLifetimeTest, AnObjectFreedAtOnceIsDeadToScriptsBeforeItsDestructorRuns)
{
    struct Telling : QXObject {
        std::function<void()> told;
        ~Telling() override { told(); }
    };
    std::vector<QXObject*> forgotten;
    const int observer = QXObject::destroyObservers().add([&forgotten](QXObject* o) { forgotten.push_back(o); });
    auto* object = new Telling();
    bool deadWhenTold = false;
    object->told = [&] { deadWhenTold = object->isDying() && forgotten.size() == 1 && forgotten[0] == object; };
    QXLifetime::free(object);
    QXObject::destroyObservers().remove(observer);
    EXPECT_TRUE(deadWhenTold);
}
