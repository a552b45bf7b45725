/*
 * Checks the engine's object base: type records with their live counts, reference counts, destroy
 * observers, value slots, object lists and the pool that defers deletion. A global test
 * environment enters the type records before the first test, and the lookups and dumps rely on
 * that. Live counts, observers and the pool are shared by the whole process, so a test has to
 * delete its objects and remove its observers, or the exact counts expected by later tests no
 * longer hold.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/CoreModule.h"
#include "core/QXAnimatable.h"
#include "core/QXData.h"
#include "core/QXDisposePool.h"
#include "core/QXEventDispatcher.h"
#include "core/QXFunctionCall.h"
#include "core/QXObject.h"
#include "core/QXObjectVector.h"
#include "tests/support/TestModules.h"

// A registered class of the tests' own, so DUMP output can be predicted.
class QXTestWidget : public QXEventDispatcher {
    QX_DECLARE_TYPE(QXTestWidget)
public:
    QXTestWidget() = default;
    // Makes the class larger than its base, so a size taken from the parent's record would not
    // match the dump.
    int payload[3] = {1, 2, 3};
};
// The second argument names the parent record, which the type tests climb through. CoreRecords
// enters the record into the registry.
QX_DEFINE_TYPE(QXTestWidget, QXEventDispatcher)

// Unregistered: counts under, and answers, its nearest registered base.
class PlainObject : public QXObject {};

class ThrowingObject : public QXData {
public:
    // The QXData part is already complete when this throws, so the language destroys that part and
    // frees the memory.
    ThrowingObject() { throw std::runtime_error("constructor failed"); }
};

// Records its own deletion and may dispose another object while dying.
class Doomed : public QXEventDispatcher {
public:
    // The log is borrowed and must outlive the object, since the destructor writes to it.
    Doomed(std::vector<std::string>* log, std::string name) : mLog(log), mName(std::move(name)) {}
    ~Doomed() override
    {
        // Logs the name as it stands at deletion, so a test can rename the object after dispose
        // and prove that it was still alive then.
        mLog->push_back(mName);
        // Disposing here, rather than deleting, puts a new entry in the pool while the pool may be
        // in the middle of a pass.
        if (mChild)
            mChild->dispose();
    }
    std::vector<std::string>* mLog;
    std::string mName;
    // Not owned: it is disposed if set, and nothing else here frees it.
    QXObject* mChild = nullptr;
};

namespace {

// The records this binary uses, entered the way the composition root enters
// them.
class CoreRecords : public testing::Environment {
public:
    void SetUp() override
    {
        registerCoreModule(testModules());
        testModules().addTypes({&QXTestWidget::sType});
    }
};
// Initialising this variable registers the environment before main runs the tests. GoogleTest
// takes ownership of the object, so it must not be deleted here.
testing::Environment* const kCoreRecords = testing::AddGlobalTestEnvironment(new CoreRecords);

// Returns what DUMP prints for one record, or for all records when type is null. The flush moves
// text still buffered by stdio into the capture before it is read.
std::string captureDump(const QXObject::Type* type)
{
    testing::internal::CaptureStdout();
    QXObject::DUMP(type);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Builds one expected line: name, size and live count parted by tabs. For example "A", 8 and 2
// give A, tab, 8, tab, 2 and a newline.
std::string dumpLine(const char* name, int size, int count)
{
    return std::string(name) + "\t" + std::to_string(size) + "\t" + std::to_string(count) + "\n";
}

}  // namespace

TEST(QXObjectDump, AllRecordsListsOnlyLiveClassesInNameOrder)
{
    // createObj and plain new must both raise the live count, hence the 2 expected for this class.
    QXTestWidget* first = QXTestWidget::createObj();
    auto* second = new QXTestWidget();
    QXData* data = QXData::createObj();

    // QXData comes first although it was created last, so the order is by name. The exact match
    // also requires that no object of another registered class is alive at this point.
    const std::string expected = dumpLine("QXData", static_cast<int>(sizeof(QXData)), 1) +
                                 dumpLine("QXTestWidget", static_cast<int>(sizeof(QXTestWidget)), 2);
    EXPECT_EQ(captureDump(nullptr), expected);

    delete first;
    delete second;
    delete data;
    EXPECT_EQ(captureDump(nullptr), "");
}

TEST(QXObjectDump, OneRecordPrintsEvenWithNoLiveInstance)
{
    // Asking for one record prints it even at count 0, whereas the dump of all records leaves such
    // classes out.
    EXPECT_EQ(captureDump(&QXObject::sType), dumpLine("QXObject", static_cast<int>(sizeof(QXObject)), 0));
    EXPECT_EQ(captureDump(&QXFunctionCall::sType),
              dumpLine("QXFunctionCall", static_cast<int>(sizeof(QXFunctionCall)), 0));
}

TEST(QXObjectType, RegistryFindsCreatesAndDescribesRecords)
{
    EXPECT_EQ(QXObject::TYPE("QXObject"), &QXObject::sType);
    EXPECT_EQ(QXObject::TYPE("QXAnimatable"), &QXAnimatable::sType);
    EXPECT_EQ(QXObject::TYPE("QXObjectVector"), &QXObjectVector::sType);
    EXPECT_EQ(QXObject::TYPE("QXNoSuchClass"), nullptr);
    // Lookup is case-sensitive, and an unknown name gives null rather than a fallback type.
    EXPECT_EQ(QXObject::TYPE("qxobject"), nullptr);
    EXPECT_EQ(QXObject::NAME(&QXEventDispatcher::sType), "QXEventDispatcher");
    EXPECT_EQ(QXObject::CREATE(nullptr), nullptr);

    EXPECT_EQ(QXEventDispatcher::sType.parent, &QXAnimatable::sType);
    EXPECT_EQ(QXFunctionCall::sType.parent, &QXAnimatable::sType);
    EXPECT_EQ(QXData::sType.parent, &QXObject::sType);
    EXPECT_EQ(QXObject::sType.parent, nullptr);
    EXPECT_EQ(QXData::sType.instanceSize, static_cast<int>(sizeof(QXData)));

    // CREATE returns a base pointer to an object with count 1 that the caller must delete. The
    // live count of exactly 1 holds only if no other QXData is alive.
    QXObject* made = QXObject::CREATE(QXObject::TYPE("QXData"));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isTypeOf(&QXData::sType));
    EXPECT_EQ(QXData::sType.liveCount, 1);
    EXPECT_EQ(made->refCount, 1);
    EXPECT_FALSE(made->autoDispose);
    delete made;
    EXPECT_EQ(QXData::sType.liveCount, 0);
}

TEST(QXObjectType, LaterRecordUnderSameNameReplacesEarlier)
{
    // Static because the registry hands back this very address, so the record has to outlive the
    // test.
    static QXObject::Type firstRecord("QXDuplicateName", &QXObject::sType, nullptr, 4);
    // Constructing a record does not register it; the name is found only after addTypes.
    EXPECT_EQ(QXObject::TYPE("QXDuplicateName"), nullptr);
    testModules().addTypes({&firstRecord});
    EXPECT_EQ(QXObject::TYPE("QXDuplicateName"), &firstRecord);
    static QXObject::Type secondRecord("QXDuplicateName", &QXObject::sType, nullptr, 8);
    testModules().addTypes({&secondRecord});
    EXPECT_EQ(QXObject::TYPE("QXDuplicateName"), &secondRecord);
    // This record was built with a null third argument, and CREATE answers null for it instead of
    // making an object.
    EXPECT_EQ(QXObject::CREATE(&secondRecord), nullptr);
}

TEST(QXObjectType, TypeTestsFollowTheParentChain)
{
    QXTestWidget widget;
    // isTypeOf accepts only the exact class, while isTypeAs also accepts ancestors: QXTestWidget,
    // QXEventDispatcher, QXAnimatable, QXObject. QXFunctionCall hangs under QXAnimatable too, but
    // on another branch, so it fails.
    EXPECT_TRUE(widget.isTypeOf(&QXTestWidget::sType));
    EXPECT_FALSE(widget.isTypeOf(&QXEventDispatcher::sType));
    EXPECT_FALSE(widget.isTypeOf(&QXObject::sType));
    EXPECT_TRUE(widget.isTypeAs(&QXEventDispatcher::sType));
    EXPECT_TRUE(widget.isTypeAs(&QXAnimatable::sType));
    EXPECT_TRUE(widget.isTypeAs(&QXObject::sType));
    EXPECT_FALSE(widget.isTypeAs(&QXFunctionCall::sType));
    EXPECT_FALSE(widget.isTypeAs(nullptr));

    PlainObject plain;
    // A class without a record of its own reports its base's record, so an exact test against
    // QXObject succeeds.
    EXPECT_EQ(plain.getType(), &QXObject::sType);
    EXPECT_TRUE(plain.isTypeOf(&QXObject::sType));
}

TEST(QXObjectType, UnregisteredSubclassCountsUnderItsBase)
{
    // Compared with a starting value, so the test does not depend on how many other objects count
    // under QXObject.
    const int before = QXObject::sType.liveCount;
    QXObject* plain = new PlainObject();
    EXPECT_EQ(QXObject::sType.liveCount, before + 1);
    delete plain;
    EXPECT_EQ(QXObject::sType.liveCount, before);
}

TEST(QXObjectType, FailedConstructionGivesTheCountBack)
{
    // No pointer ever reaches the test, so it could not delete anything; the count must return to
    // 0 through the unwinding alone.
    EXPECT_THROW(new ThrowingObject(), std::runtime_error);
    EXPECT_EQ(QXData::sType.liveCount, 0);
}

TEST(QXObjectRefCount, ReleasingBelowZeroDeletesNothing)
{
    // Starts at 1, so the two releases take it through 0 to -1. Reaching 0 does not delete this
    // object, which is why the string can still be written and read.
    QXData* data = QXData::createObj();
    data->release();
    data->release();
    EXPECT_EQ(data->refCount, -1);
    data->setString("still alive");
    EXPECT_EQ(data->getString(), "still alive");
    data->retain();
    EXPECT_EQ(data->refCount, 0);
    EXPECT_EQ(QXData::sType.liveCount, 1);
    // Still needed: neither the releases nor the retain freed the object.
    delete data;
}

// A script's retain and release move the count as the engine's do, but what
// frees by count reads heldCount: a script's extra releases cannot take away
// an engine holder's count, while its retains still keep the object.
TEST(QXObjectRefCount, AScriptsExtraReleasesLeaveTheHoldersCount)
{
    QXData* data = QXData::createObj();
    // Engine count is now 2, one from creation and one from this call. The two script releases
    // bring refCount to 0 but leave heldCount at 2.
    data->retain();  // an engine holder
    data->scriptRelease();
    data->scriptRelease();
    EXPECT_EQ(data->refCount, 0);
    EXPECT_EQ(data->heldCount(), 2);
    // Three script retains against two script releases leave one extra: refCount goes from 0 to 3,
    // and heldCount is 2 + 1 = 3.
    data->scriptRetain();
    data->scriptRetain();
    data->scriptRetain();
    EXPECT_EQ(data->refCount, 3);
    EXPECT_EQ(data->heldCount(), 3);
    // Extremes saturate rather than wrap.
    data->refCount = std::numeric_limits<int>::max();
    data->scriptRetain();
    EXPECT_EQ(data->refCount, std::numeric_limits<int>::max());
    delete data;
}

TEST(QXObjectHooks, EveryDestroyObserverSeesEveryDeletion)
{
    std::vector<QXObject*> first;
    std::vector<QXObject*> second;
    // The lambdas refer to local vectors, so each observer must be removed by its id before the
    // test returns.
    const int a = QXObject::destroyObservers().add([&first](QXObject* object) { first.push_back(object); });
    const int b = QXObject::destroyObservers().add([&second](QXObject* object) { second.push_back(object); });
    QXData* data = QXData::createObj();
    delete data;
    QXObject::destroyObservers().remove(a);
    // Deleted after the first observer left, so only the second vector gains an entry.
    QXData* later = QXData::createObj();
    delete later;
    QXObject::destroyObservers().remove(b);
    ASSERT_EQ(first.size(), 1u);
    // The object is gone, so its pointer serves only for comparison. The sizes matter too, since
    // the second object may be given the same address.
    EXPECT_EQ(first[0], data);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1], later);
}

TEST(QXObjectHooks, AnObserverMayLeaveWhileBeingNotified)
{
    int calls = 0;
    int id = 0;
    // id is captured by reference because add returns it only after the lambda has been built; a
    // copy would still hold 0.
    id = QXObject::destroyObservers().add([&](QXObject*) {
        ++calls;
        QXObject::destroyObservers().remove(id);
    });
    delete QXData::createObj();
    // The second deletion finds the observer gone, so calls stays at 1.
    delete QXData::createObj();
    EXPECT_EQ(calls, 1);
}

TEST(QXDataTest, SlotsStartEmptyAndHoldValues)
{
    QXData data;
    EXPECT_EQ(data.getData(), nullptr);
    EXPECT_EQ(data.getInt(), 0);
    EXPECT_EQ(data.getNumber(), 0.0f);
    EXPECT_FALSE(data.getBoolean());
    EXPECT_EQ(data.getString(), "");
    EXPECT_EQ(data.getObject(), nullptr);
    // The slots are separate: after all four are set, each still returns its own value. 2.5 is
    // exact in binary, so comparing it with == is sound.
    data.setInt(-7);
    data.setNumber(2.5f);
    data.setBoolean(true);
    data.setObject(&data);
    EXPECT_EQ(data.getInt(), -7);
    EXPECT_EQ(data.getNumber(), 2.5f);
    EXPECT_TRUE(data.getBoolean());
    EXPECT_EQ(data.getObject(), &data);
}

TEST(QXObjectVectorTest, ListOperationsAndOutOfRangeIndices)
{
    QXData a, b, c;
    QXObjectVector list;
    // Empty lists answer null from pop and front instead of failing.
    EXPECT_EQ(list.pop(), nullptr);
    EXPECT_EQ(list.front(), nullptr);
    list.push(&a);
    list.push(&c);
    // Moves c from index 1 to 2, giving a, b, c.
    list.insert(1, &b);
    // Index 7 lies past the end of a three-entry list, so the size stays 3.
    list.insert(7, &b);  // ignored
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.get(0), &a);
    EXPECT_EQ(list.get(1), &b);
    EXPECT_EQ(list.get(2), &c);
    EXPECT_EQ(list.get(3), nullptr);
    EXPECT_EQ(list.get(-1), nullptr);
    // Leaves b, c. Then pop takes c from the back and b is both front and back.
    list.erase(0);
    EXPECT_EQ(list.front(), &b);
    EXPECT_EQ(list.pop(), &c);
    EXPECT_EQ(list.back(), &b);
    list.clear();
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(a.refCount, 1);  // entries are not counted
}

TEST(QXDataTest, ObjectSlotReadsNullOnceTheObjectIsDeleted)
{
    QXData holder;
    auto* held = new QXData();
    holder.setObject(held);
    EXPECT_EQ(holder.getObject(), held);
    EXPECT_EQ(held->refCount, 1);  // not counted
    // The slot holds no count, so it cannot keep the object alive; it has to notice the deletion
    // and read null instead of a dangling pointer.
    delete held;
    EXPECT_EQ(holder.getObject(), nullptr);
    // The slot takes a new object as before.
    QXData other;
    holder.setObject(&other);
    EXPECT_EQ(holder.getObject(), &other);
    holder.setObject(nullptr);
    EXPECT_EQ(holder.getObject(), nullptr);
}

TEST(QXObjectVectorTest, DeletedEntriesReadNullInPlace)
{
    QXData kept;
    auto* first = new QXData();
    auto* middle = new QXData();
    auto* last = new QXData();
    QXObjectVector list;
    list.push(first);
    list.push(&kept);
    // Order is now first, middle, kept; the next push puts last at index 3.
    list.insert(1, middle);
    list.push(last);
    // Deletions leave the entries in place, so kept stays at index 2 and the size stays 4.
    delete middle;
    delete first;
    delete last;
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list.get(0), nullptr);
    EXPECT_EQ(list.get(1), nullptr);
    EXPECT_EQ(list.get(2), &kept);
    EXPECT_EQ(list.front(), nullptr);
    EXPECT_EQ(list.back(), nullptr);
    // Null here means a deleted entry, not an empty list, so code that drains a list should go by
    // size. The next pop returns kept.
    EXPECT_EQ(list.pop(), nullptr);
    EXPECT_EQ(list.pop(), &kept);
    // Two null entries remain after the pops; erasing one leaves a single null entry that still
    // counts.
    list.erase(0);
    EXPECT_EQ(list.front(), nullptr);
    EXPECT_EQ(list.size(), 1);
}

TEST(QXDisposePoolTest, DisposedTwiceIsDeletedOnceAtThePass)
{
    std::vector<std::string> log;
    auto* doomed = new Doomed(&log, "a");
    doomed->dispose();
    // The second call must not add a second entry, because the pass would then delete the object
    // twice.
    doomed->dispose();
    EXPECT_TRUE(QXDisposePool::instance()->contains(doomed));
    EXPECT_EQ(QXDisposePool::instance()->size(), 1);
    EXPECT_TRUE(log.empty());
    doomed->mName = "a-still-valid";  // usable until the pass
    QXDisposePool::instance()->deleteCurrent();
    EXPECT_EQ(log, std::vector<std::string>{"a-still-valid"});
    EXPECT_EQ(QXDisposePool::instance()->size(), 0);
}

TEST(QXDisposePoolTest, DeletesInDisposeOrderIncludingObjectsDisposedByDestructors)
{
    std::vector<std::string> log;
    auto* first = new Doomed(&log, "first");
    auto* second = new Doomed(&log, "second");
    auto* child = new Doomed(&log, "child");
    // The child is disposed only when first's destructor runs, that is, while the pass is under
    // way.
    first->mChild = child;
    // Disposed in the opposite order to creation, so the log proves that the pass follows dispose
    // order. The child joins at the end and is deleted in the same pass.
    second->dispose();
    first->dispose();
    QXDisposePool::instance()->deleteCurrent();
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first", "child"}));
    EXPECT_EQ(QXDisposePool::instance()->size(), 0);
}

TEST(QXDisposePoolTest, ObjectDeletedDirectlyAfterDisposeLeavesThePool)
{
    // A script may dispose an object and then delete it in the same frame;
    // the pass must not delete it a second time.
    std::vector<std::string> log;
    auto* early = new Doomed(&log, "early");
    auto* kept = new Doomed(&log, "kept");
    early->dispose();
    kept->dispose();
    // A direct delete takes the object out of the pool, so the pass is left with kept alone.
    delete early;
    // early no longer points to an object and is used only as an address to look up.
    EXPECT_FALSE(QXDisposePool::instance()->contains(early));
    QXDisposePool::instance()->deleteCurrent();
    EXPECT_EQ(log, (std::vector<std::string>{"early", "kept"}));
    EXPECT_EQ(QXDisposePool::instance()->size(), 0);
}

// The pool frees by the rule a script's delete follows: what an asset table
// owns stays there, and what an engine holder still counts on goes only
// when that holder lets go.
TEST(QXDisposePoolTest, WhatTheEngineStillOwnsOrCountsOnOutlivesThePass)
{
    std::vector<std::string> log;
    auto* tabled = new Doomed(&log, "tabled");
    // Ownership by the engine is enough to keep an object through the pass, even with no extra
    // count held.
    tabled->setOwnedByEngine(true);
    auto* counted = new Doomed(&log, "counted");
    counted->retain();
    tabled->dispose();
    counted->dispose();
    QXDisposePool::instance()->deleteCurrent();
    EXPECT_TRUE(log.empty());
    tabled->mName = "tabled-still-valid";
    // Letting go after the pass deletes the object at once, with no further deleteCurrent. Without
    // the earlier dispose, a release would not free an object.
    counted->release();
    EXPECT_EQ(log, std::vector<std::string>{"counted"});
    // Nothing in the pass or the counts frees an object the engine owns, so the test deletes it.
    delete tabled;
    EXPECT_EQ(log, (std::vector<std::string>{"counted", "tabled-still-valid"}));
}

TEST(QXDisposePoolTest, ObjectWithoutAutoDisposeStays)
{
    QXData data;
    // This object lives on the stack, so the pool must not take it: a pass would delete memory
    // that never came from new. Unlike the Doomed objects above, a QXData is not accepted by
    // dispose.
    data.dispose();
    EXPECT_FALSE(QXDisposePool::instance()->contains(&data));
    QXDisposePool::instance()->add(nullptr);
    EXPECT_EQ(QXDisposePool::instance()->size(), 0);
}

TEST(QXObjectType, ConstructionInCallerMemoryIsNotCounted)
{
    alignas(QXData) unsigned char storage[sizeof(QXData)];
    // Placement new allocates nothing, so the live count stays at 0.
    QXData* data = new (storage) QXData();
    EXPECT_EQ(QXData::sType.liveCount, 0);
    // The destructor is called by hand because delete would free stack memory. The count must stay
    // at 0 and not drop to -1.
    data->~QXData();
    EXPECT_EQ(QXData::sType.liveCount, 0);
}
