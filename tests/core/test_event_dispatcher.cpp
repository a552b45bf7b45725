#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/QXDisposePool.h"
#include "core/QXEvent.h"
#include "core/QXEventDispatcher.h"
#include "core/QXFunctionCall.h"
#include "core/QXLifetime.h"
#include "core/QXObjEvent.h"
#include "core/QXScheduler.h"
#include "core/QXTouchEvent.h"

namespace {

std::vector<std::string>* gLog = nullptr;

void globalListener(void* /*event*/)
{
    gLog->push_back("global");
}

// A named listener whose handler logs its name and may run a hook.
struct Listener {
    explicit Listener(std::string listenerName) : name(std::move(listenerName)) {}
    void on(void* event)
    {
        gLog->push_back(name);
        lastEvent = static_cast<QXEvent*>(event);
        if (hook)
            hook();
    }
    QXFunction fn() { return QXFunction::fromMethod(this, &Listener::on); }

    std::string name;
    QXEvent* lastEvent = nullptr;
    std::function<void()> hook;
};

constexpr int kType = QXEvent::COMPLETE;

class EventDispatcherTest : public testing::Test {
protected:
    void SetUp() override { gLog = &log; }
    void TearDown() override { gLog = nullptr; }

    std::vector<std::string> fire(int type = kType)
    {
        log.clear();
        QXEvent event(&dispatcher, type);
        dispatcher.dispatch(&event);
        return log;
    }
    void tick() { scheduler.advance(16.0f); }

    std::vector<std::string> log;
    QXScheduler scheduler;
    QXEventDispatcher dispatcher;
    Listener a{"a"}, b{"b"}, c{"c"};
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(EventDispatcherTest, QueuedAdditionsRunBeforeRegisteredListeners)
{
    dispatcher.addEventListener(kType, a.fn());
    dispatcher.addEventListener(kType, b.fn());
    tick();
    dispatcher.addEventListener(kType, c.fn());
    EXPECT_EQ(fire(), (Names{"c", "a", "b"}));
    tick();
    EXPECT_EQ(fire(), (Names{"a", "b", "c"}));
    EXPECT_EQ(fire(QXEvent::IO_ERROR), Names{});
}

TEST_F(EventDispatcherTest, SameFunctionAddedTwiceRunsTwiceUntilTheApplyMergesIt)
{
    dispatcher.addEventListener(kType, QXFunction::fromFunction(&globalListener));
    dispatcher.addEventListener(kType, QXFunction::fromFunction(&globalListener));
    EXPECT_EQ(fire(), (Names{"global", "global"}));
    tick();
    EXPECT_EQ(fire(), Names{"global"});
    EXPECT_EQ(dispatcher.getListeners().at(kType).size(), 1u);
}

TEST_F(EventDispatcherTest, AddThenRemoveInOneTickRunsFromTheQueueThenIsGone)
{
    EXPECT_FALSE(dispatcher.hasEventListener(kType));
    dispatcher.addEventListener(kType, a.fn());
    EXPECT_FALSE(dispatcher.hasEventListener(kType));
    EXPECT_EQ(fire(), Names{"a"});
    dispatcher.removeEventListener(kType, a.fn());
    EXPECT_EQ(fire(), Names{"a"});
    tick();
    EXPECT_FALSE(dispatcher.hasEventListener(kType));
    EXPECT_EQ(fire(), Names{});
    EXPECT_EQ(dispatcher.findListener(kType, a.fn()), -1);
}

TEST_F(EventDispatcherTest, ListenerAddedInsideATickIsLiveFromTheNext)
{
    dispatcher.addEventListener(kType, a.fn());
    EXPECT_FALSE(dispatcher.hasEventListener(kType));
    EXPECT_NE(dispatcher.getApplyCall(), nullptr);
    tick();
    EXPECT_TRUE(dispatcher.hasEventListener(kType));
    EXPECT_EQ(dispatcher.getApplyCall(), nullptr);
    EXPECT_EQ(dispatcher.findListener(kType, a.fn()), 0);
    EXPECT_EQ(QXFunctionCall::sType.liveCount, 0);
}

TEST_F(EventDispatcherTest, RemoveAllOfATypeSeesOnlyLiveListeners)
{
    dispatcher.addEventListener(kType, a.fn());
    tick();
    dispatcher.addEventListener(kType, b.fn());
    dispatcher.removeEventListeners(kType);
    tick();
    EXPECT_EQ(fire(), Names{"b"});
}

TEST_F(EventDispatcherTest, SameMethodOnTwoObjectsIsTwoListeners)
{
    dispatcher.addEventListener(kType, a.fn());
    dispatcher.addEventListener(kType, b.fn());
    tick();
    dispatcher.removeEventListener(kType, a.fn());
    tick();
    EXPECT_EQ(fire(), Names{"b"});
    EXPECT_EQ(dispatcher.findListener(kType, b.fn()), 0);
    EXPECT_EQ(dispatcher.findListener(kType, QXFunction()), -1);
}

// Removals leave gaps in the live list that close up at a later apply, and
// past a few listeners the list is looked up by callable: through removals
// of a few and of most, additions of removed and of still live ones, and
// the removal of all, the dispatch order, findListener, hasEventListener and
// getListeners follow a plain ordered list.
TEST_F(EventDispatcherTest, ManyListenersKeepTheirOrderThroughRemovalsAndAdditions)
{
    std::deque<Listener> many;
    for (int i = 0; i < 40; ++i)
        many.emplace_back(std::to_string(i));
    Names model;
    auto add = [&](int i) {
        dispatcher.addEventListener(kType, many[i].fn());
        if (std::find(model.begin(), model.end(), many[i].name) == model.end())
            model.push_back(many[i].name);
    };
    auto remove = [&](int i) {
        dispatcher.removeEventListener(kType, many[i].fn());
        model.erase(std::remove(model.begin(), model.end(), many[i].name), model.end());
    };
    const struct {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"all added",
         [&] {
             for (int i = 0; i < 40; ++i)
                 add(i);
         }},
        {"every third removed",
         [&] {
             for (int i = 0; i < 40; i += 3)
                 remove(i);
         }},
        {"most removed",
         [&] {
             for (int i = 0; i < 30; ++i)
                 remove(i);
         }},
        {"removed and live ones added",
         [&] {
             for (int i : {5, 0, 39, 31, 7})
                 add(i);
         }},
        {"one removed, then added again",
         [&] {
             remove(31);
             add(31);
         }},
        {"all removed",
         [&] {
             dispatcher.removeEventListeners(kType);
             model.clear();
         }},
        {"a few added",
         [&] {
             for (int i : {2, 1})
                 add(i);
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        tick();
        EXPECT_EQ(fire(), model);
        EXPECT_EQ(dispatcher.hasEventListener(kType), !model.empty());
        const auto& listeners = dispatcher.getListeners();
        EXPECT_EQ(listeners.count(kType) ? listeners.at(kType).size() : 0u, model.size());
        for (Listener& each : many) {
            const bool live = std::find(model.begin(), model.end(), each.name) != model.end();
            EXPECT_EQ(dispatcher.findListener(kType, each.fn()) >= 0, live) << each.name;
        }
    }
}

TEST_F(EventDispatcherTest, ListenerRemovingItselfStillHearsEventsUntilTheApply)
{
    dispatcher.addEventListener(kType, a.fn());
    dispatcher.addEventListener(kType, b.fn());
    tick();
    a.hook = [&] { dispatcher.removeEventListener(kType, a.fn()); };
    EXPECT_EQ(fire(), (Names{"a", "b"}));
    EXPECT_EQ(fire(), (Names{"a", "b"}));
    tick();
    EXPECT_EQ(fire(), Names{"b"});
}

// A listener added while queued additions are being called joins that same
// dispatch; one added while the registered listeners are being called waits
// for the next dispatch (where it runs from the queue, first).
TEST_F(EventDispatcherTest, AdditionsDuringADispatchFollowTheTwoStepOrder)
{
    dispatcher.addEventListener(kType, a.fn());
    a.hook = [&] {
        a.hook = nullptr;
        dispatcher.addEventListener(kType, b.fn());
    };
    EXPECT_EQ(fire(), (Names{"a", "b"}));

    tick();  // a and b live
    b.hook = [&] {
        b.hook = nullptr;
        dispatcher.addEventListener(kType, c.fn());
    };
    EXPECT_EQ(fire(), (Names{"a", "b"}));
    EXPECT_EQ(fire(), (Names{"c", "a", "b"}));
    tick();
    EXPECT_EQ(fire(), (Names{"a", "b", "c"}));
}

// What queued listeners add during a dispatch joins it once per callable,
// and what those add in turn waits for the next dispatch: a listener that
// keeps itself registered, two that add each other and a chain of fresh
// listeners each end their dispatch (adds are capped here, so that a walk
// that would go on without end stops and shows how far it went). One that
// is live already is called once, in its registered place.
TEST_F(EventDispatcherTest, AdditionsDuringADispatchCannotMakeItEndless)
{
    constexpr int kMostAdds = 50;
    // add(who): queues who, or with fresh set a new listener that adds the
    // next one the first time it runs.
    using Add = std::function<void(Listener&)>;
    struct Case {
        const char* what;
        bool fresh;
        std::function<void(QXEventDispatcher&, Add&)> arrange;
        Names first;
        Names afterTick;
    };
    const Case cases[] = {
        {"adds itself again",
         false,
         [&](QXEventDispatcher& on, Add& add) {
             a.hook = [&] { add(a); };
             on.addEventListener(kType, a.fn());
         },
         {"a"},
         {"a"}},
        {"two add each other",
         false,
         [&](QXEventDispatcher& on, Add& add) {
             a.hook = [&] { add(b); };
             b.hook = [&] { add(a); };
             on.addEventListener(kType, a.fn());
         },
         {"a", "b"},
         {"a", "b"}},
        {"a chain of fresh listeners",
         true,
         [&](QXEventDispatcher& on, Add& add) {
             a.hook = [&] {
                 a.hook = nullptr;
                 add(a);
             };
             on.addEventListener(kType, a.fn());
         },
         {"a", "f0"},
         {"a", "f0", "f1"}},
        {"adds one that is live",
         false,
         [&](QXEventDispatcher& on, Add& add) {
             on.addEventListener(kType, b.fn());
             tick();
             a.hook = [&] {
                 a.hook = nullptr;
                 add(b);
             };
             on.addEventListener(kType, a.fn());
         },
         {"a", "b"},
         {"b", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QXEventDispatcher on;
        int adds = 0;
        std::deque<Listener> fresh;
        Add add = [&](Listener& who) {
            if (++adds > kMostAdds)
                return;
            if (!c.fresh) {
                on.addEventListener(kType, who.fn());
                return;
            }
            fresh.emplace_back("f" + std::to_string(fresh.size()));
            Listener& next = fresh.back();
            next.hook = [&add, &next] {
                next.hook = nullptr;
                add(next);
            };
            on.addEventListener(kType, next.fn());
        };
        c.arrange(on, add);
        QXEvent event(&on, kType);
        log.clear();
        on.dispatch(&event);
        EXPECT_EQ(log, c.first);
        a.hook = b.hook = nullptr;
        for (Listener& each : fresh)
            each.hook = nullptr;
        tick();
        log.clear();
        on.dispatch(&event);
        EXPECT_EQ(log, c.afterTick);
    }
}

TEST_F(EventDispatcherTest, DispatchLeavesTheEventAlone)
{
    dispatcher.addEventListener(kType, a.fn());
    QXEvent event;
    event.init(nullptr, kType);
    event.stopped = true;
    event.elapsedTime = 12.5f;
    log.clear();
    dispatcher.dispatch(&event);
    EXPECT_EQ(a.lastEvent, &event);
    EXPECT_EQ(event.target, nullptr);
    EXPECT_EQ(event.currentTarget, nullptr);
    EXPECT_TRUE(event.stopped);
    EXPECT_EQ(event.elapsedTime, 12.5f);
    EXPECT_EQ(log, Names{"a"});  // stopped is not consulted
}

TEST_F(EventDispatcherTest, SharedCodeReachesListenersOfEitherFamily)
{
    dispatcher.addEventListener(QXTouchEvent::BACK, a.fn());
    tick();
    EXPECT_EQ(fire(QXObjEvent::OBJ_INITED), Names{"a"});
}

TEST_F(EventDispatcherTest, EmptyFunctionIsNeverCalledNorMatched)
{
    dispatcher.addEventListener(kType, QXFunction());
    EXPECT_EQ(fire(), Names{});
    tick();
    EXPECT_TRUE(dispatcher.hasEventListener(kType));  // appended, does nothing
    EXPECT_EQ(fire(), Names{});
}

// A listener whose ids count their reads, as a script function's do (each
// read looks its function up in the script state).
class CountedHandle : public QXFunction::Handle {
public:
    CountedHandle(std::intptr_t id, int* reads) : mId(id), mReads(reads) {}
    void execute(void* /*arg*/) override {}
    std::intptr_t functionId() const override
    {
        ++*mReads;
        return mId;
    }
    std::intptr_t objectId() const override { return 0; }

private:
    std::intptr_t mId;
    int* mReads;
};

// The apply after a change finds the changed listener among those listed
// by its ids: a game that adds or removes one listener a frame on an object
// with thousands pays for one, not for all of them, in the next frame.
TEST_F(EventDispatcherTest, AChangedListenerIsFoundWithoutReadingEveryListedOne)
{
    constexpr int kListed = 2000;
    int reads = 0;
    auto counted = [&reads](std::intptr_t id) { return QXFunction(new CountedHandle(id, &reads)); };
    for (int id = 1; id <= kListed; ++id)
        dispatcher.addEventListener(kType, counted(id));
    tick();
    struct Case {
        const char* what;
        std::intptr_t id;
        bool add;
        size_t listeners;
    };
    const Case cases[] = {
        {"a new listener added", kListed + 1, true, kListed + 1},
        {"one listed again (the same function, another handle)", 7, true, kListed + 1},
        {"one from the middle removed", kListed / 2, false, kListed},
        {"one no longer listed removed", kListed / 2, false, kListed},
        {"the removed one added again", kListed / 2, true, kListed + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reads = 0;
        if (c.add)
            dispatcher.addEventListener(kType, counted(c.id));
        else
            dispatcher.removeEventListener(kType, counted(c.id));
        tick();
        EXPECT_LT(reads, 16);
        EXPECT_EQ(dispatcher.getListeners().at(kType).size(), c.listeners);
        EXPECT_EQ(dispatcher.findListener(kType, counted(c.id)) >= 0, c.add);
    }
}

TEST_F(EventDispatcherTest, DisposeWithoutAutoDisposeQueuesRemovalOfEveryListener)
{
    dispatcher.autoDispose = false;
    dispatcher.addEventListener(kType, a.fn());
    dispatcher.addEventListener(QXEvent::CHANGE, b.fn());
    tick();
    dispatcher.dispose();
    EXPECT_FALSE(QXDisposePool::instance()->contains(&dispatcher));
    tick();
    EXPECT_FALSE(dispatcher.hasEventListener(kType));
    EXPECT_FALSE(dispatcher.hasEventListener(QXEvent::CHANGE));
}

// Disposing with a change pending cancels the apply; the dispatcher is deleted
// at the pool pass and the cancelled call never fires on it.
TEST(EventDispatcherLifetime, DisposeCancelsThePendingApply)
{
    QXScheduler scheduler;
    auto* dispatcher = new QXEventDispatcher();
    Listener a{"a"};
    dispatcher->addEventListener(kType, a.fn());
    ASSERT_NE(dispatcher->getApplyCall(), nullptr);
    dispatcher->dispose();
    EXPECT_EQ(dispatcher->getApplyCall(), nullptr);
    EXPECT_EQ(QXFunctionCall::sType.liveCount, 0);
    EXPECT_EQ(scheduler.pendingSize(), 0);
    scheduler.advance(16.0f);
    EXPECT_EQ(QXEventDispatcher::sType.liveCount, 1);
    QXDisposePool::instance()->deleteCurrent();
    EXPECT_EQ(QXEventDispatcher::sType.liveCount, 0);
    scheduler.advance(16.0f);
}

TEST(EventDispatcherLifetime, DirectDeleteCancelsTheScheduledApply)
{
    QXScheduler scheduler;
    Listener a{"a"};
    auto* queuedOnly = new QXEventDispatcher();
    queuedOnly->addEventListener(kType, a.fn());
    delete queuedOnly;  // its apply call is still only queued

    auto* live = new QXEventDispatcher();
    live->addEventListener(kType, a.fn());
    scheduler.advance(16.0f);
    live->removeEventListener(kType, a.fn());
    delete live;
    scheduler.advance(16.0f);  // AddressSanitizer catches a call firing on a deleted dispatcher
    EXPECT_EQ(QXFunctionCall::sType.liveCount, 0);
    EXPECT_EQ(scheduler.size(), 0);
}

TEST(EventDispatcherLifetime, ListenerMayDeleteTheDispatcherThatCalledIt)
{
    std::vector<std::string> log;
    gLog = &log;
    QXScheduler scheduler;
    auto* button = new QXEventDispatcher();
    Listener first{"first"}, second{"second"}, later{"later"};
    button->addEventListener(kType, first.fn());
    button->addEventListener(kType, second.fn());
    button->addEventListener(kType, later.fn());
    scheduler.advance(16.0f);
    // The second listener removes the button on click, as a close button does;
    // the one after it is not reached, and nothing of the button is read again.
    second.hook = [&] { delete button; };
    QXEvent click(button, kType);
    button->dispatch(&click);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));

    // The same from a listener still queued for addition, inside a nested dispatch.
    auto* outer = new QXEventDispatcher();
    auto* inner = new QXEventDispatcher();
    Listener relay{"relay"}, killer{"killer"}, after{"after"};
    relay.hook = [&] {
        QXEvent nested(inner, kType);
        inner->dispatch(&nested);
    };
    killer.hook = [&] { delete inner; };
    outer->addEventListener(kType, relay.fn());
    outer->addEventListener(kType, after.fn());
    inner->addEventListener(kType, killer.fn());
    log.clear();
    QXEvent event(outer, kType);
    outer->dispatch(&event);
    EXPECT_EQ(log, (std::vector<std::string>{"relay", "killer", "after"}));
    delete outer;
    scheduler.advance(16.0f);
    gLog = nullptr;
}

// A dispatcher deleted inside a script call waits for the flush, and a
// listener change asked of it meanwhile (its dispose removing its listeners,
// a script adding one) schedules nothing: a call scheduled on it would be
// dropped unfired, and the dispatcher's free would then reach for it.
TEST(EventDispatcherLifetime, ChangesAskedOfADeadDispatcherScheduleNothing)
{
    QXScheduler scheduler;
    auto* dispatcher = new QXEventDispatcher();
    Listener a{"a"};
    dispatcher->addEventListener(kType, a.fn());
    scheduler.advance(16.0f);
    {
        QXLifetime::CallScope inside;
        ASSERT_TRUE(QXLifetime::letGo(dispatcher));
        dispatcher->removeAllEventListeners();
        dispatcher->addEventListener(kType, a.fn());
        EXPECT_EQ(dispatcher->getApplyCall(), nullptr);
    }
    EXPECT_EQ(QXFunctionCall::sType.liveCount, 0);
    scheduler.advance(16.0f);
    QXLifetime::flush();
    EXPECT_EQ(QXEventDispatcher::sType.liveCount, 0);
}
