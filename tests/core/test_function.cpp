/*
 * Exercises QXFunction, a copyable wrapper whose copies share one reference-counted handle to a
 * plain function, a method bound to an object, or a script callback. The targets append text to
 * one shared log, and a test compares that whole log, so a missing, extra or reordered call shows
 * up. The fixture empties the log before each test. The script test keeps its own event list and
 * installs hooks for ScriptHandle as a whole, which it has to put back at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/QXFunction.h"
#include "core/QXObject.h"

namespace {

std::vector<std::string> gCalls;

// The cast is unchecked, so arg must point to a live int.
void plainA(void* arg)
{
    gCalls.push_back("plainA:" + std::to_string(*static_cast<int*>(arg)));
}

void plainB(void*)
{
    gCalls.push_back("plainB");
}

// The name in each log entry tells which object was called. One method is virtual and two are not,
// so both kinds of method pointer get bound.
struct Base {
    explicit Base(std::string baseName) : name(std::move(baseName)) {}
    virtual ~Base() = default;
    void on(void*) { gCalls.push_back(name + ".on"); }
    virtual void virt(void*) { gCalls.push_back(name + ".virt"); }
    void other(void*) { gCalls.push_back(name + ".other"); }
    std::string name;
};

struct Derived : Base {
    using Base::Base;
    // Logs a different suffix from Base::virt, which shows whether a call through &Base::virt
    // reached the override.
    void virt(void*) override { gCalls.push_back(name + ".derivedVirt"); }
};

// Counts its own destruction so handle lifetimes can be observed.
struct CountedHandle : QXFunction::Handle {
    explicit CountedHandle(int* destroyed) : mDestroyed(destroyed) {}
    // Adds to a counter rather than setting a flag, so a second deletion would read 2. The int
    // must outlive every copy of the wrapper.
    ~CountedHandle() override { ++*mDestroyed; }
    void execute(void*) override { gCalls.push_back("counted"); }
    std::intptr_t functionId() const override { return 1; }
    std::intptr_t objectId() const override { return 0; }
    int* mDestroyed;
};

class FunctionTest : public testing::Test {
protected:
    void SetUp() override { gCalls.clear(); }
};

}  // namespace

TEST_F(FunctionTest, EachKindCallsItsTargetWithTheArgument)
{
    int value = 42;
    Derived d("d");
    QXFunction::fromFunction(&plainA).execute(&value);
    QXFunction::fromMethod(&d, &Base::on).execute(nullptr);
    // A pointer to a virtual method dispatches on the object's real type, hence d.derivedVirt in
    // the expected log.
    QXFunction::fromMethod(&d, &Base::virt).execute(nullptr);
    // An empty wrapper and one made from a null function both accept execute and log nothing.
    QXFunction().execute(nullptr);
    QXFunction::fromFunction(nullptr).execute(nullptr);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"plainA:42", "d.on", "d.derivedVirt"}));
}

TEST_F(FunctionTest, CopiesShareOneHandleThatDiesWithTheLastCopy)
{
    int destroyed = 0;
    {
        // The wrapper takes over the new handle at count 1, so the test never deletes it itself.
        QXFunction original(new CountedHandle(&destroyed));
        EXPECT_EQ(original.handle()->refCount, 1);
        QXFunction copy = original;
        EXPECT_EQ(copy.handle(), original.handle());
        EXPECT_EQ(original.handle()->refCount, 2);
        {
            // Starts empty and becomes the third holder beside original and copy. Leaving this
            // scope brings the count from 3 back to 2.
            QXFunction assigned;
            assigned = copy;
            EXPECT_EQ(original.handle()->refCount, 3);
            assigned = assigned;  // self-assignment keeps the handle alive
            EXPECT_EQ(original.handle()->refCount, 3);
            assigned.execute(nullptr);
        }
        EXPECT_EQ(original.handle()->refCount, 2);
        // Moving hands the reference over without counting: the holders are now original and
        // moved, still 2, and copy is left empty.
        QXFunction moved = std::move(copy);
        EXPECT_FALSE(copy.hasHandle());
        EXPECT_EQ(moved.handle()->refCount, 2);
        // Drops one of two references, so the handle lives on through moved until the outer scope
        // ends.
        original.reset();
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(moved.handle()->refCount, 1);
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(gCalls, std::vector<std::string>{"counted"});
}

TEST_F(FunctionTest, SameCallableMeansSameFunctionOnSameObject)
{
    Base a("a"), b("b");
    Derived d("d");
    const QXFunction aOn = QXFunction::fromMethod(&a, &Base::on);
    EXPECT_TRUE(aOn.sameCallable(QXFunction::fromMethod(&a, &Base::on)));
    // Same method but another object, then same object but another method: either difference is
    // enough to make the callables unequal.
    EXPECT_FALSE(aOn.sameCallable(QXFunction::fromMethod(&b, &Base::on)));
    EXPECT_FALSE(aOn.sameCallable(QXFunction::fromMethod(&a, &Base::other)));
    EXPECT_TRUE(QXFunction::fromMethod(&d, &Base::virt).sameCallable(QXFunction::fromMethod(&d, &Base::virt)));
    EXPECT_FALSE(QXFunction::fromMethod(&d, &Base::virt).sameCallable(QXFunction::fromMethod(&d, &Base::on)));
    EXPECT_TRUE(QXFunction::fromFunction(&plainA).sameCallable(QXFunction::fromFunction(&plainA)));
    EXPECT_FALSE(QXFunction::fromFunction(&plainA).sameCallable(QXFunction::fromFunction(&plainB)));
    EXPECT_FALSE(aOn.sameCallable(QXFunction::fromFunction(&plainA)));
    // Two empty wrappers do not match, so an empty one cannot be used to find another empty one.
    EXPECT_FALSE(QXFunction().sameCallable(QXFunction()));
}

TEST_F(FunctionTest, MethodOfADeletedEngineObjectIsNotCalled)
{
    // Listeners and scheduled calls outlive the objects they were bound to;
    // AddressSanitizer reports a call into the freed object.
    struct Listener : QXObject {
        void on(void*) { gCalls.push_back("listener " + name); }
        std::string name = "alive";
    };
    auto* listener = new Listener();
    QXFunction bound = QXFunction::fromMethod(listener, &Listener::on);
    QXFunction copy = bound;
    bound.execute(nullptr);
    // Bound while the listener is still alive, because the comparison at the end needs a second
    // binding made before the delete.
    const QXFunction sameAgain = QXFunction::fromMethod(listener, &Listener::on);
    delete listener;
    // Neither the original nor the copy may reach the freed listener; the log keeps just the entry
    // from the call before the delete.
    bound.execute(nullptr);
    copy.execute(nullptr);
    EXPECT_EQ(gCalls, std::vector<std::string>{"listener alive"});
    // Identity still works for taking the listener out of a list.
    EXPECT_TRUE(bound.sameCallable(sameAgain));
}

TEST_F(FunctionTest, ScriptHandleCallsAndReleasesThroughTheHostHooks)
{
    // Static, so the hook lambdas can use it without capturing. It is cleared first because it
    // would keep entries if the test ran again in the same process.
    static std::vector<std::string> events;
    events.clear();
    QXFunction::ScriptHandle::Hooks hooks;
    hooks.execute = [](QXFunction::ScriptHandle& h, void* arg, const char* argClass) {
        // A call made without a class name arrives with a null argClass, logged as "-".
        events.push_back("call " + std::to_string(h.refId) + " " + h.typeName + " " +
                         std::to_string(*static_cast<int*>(arg)) + " " + (argClass ? argClass : "-"));
    };
    // Identity comes from refId here: 7 gives 1007 for both script and same, although their type
    // names differ, while 8 gives 1008.
    hooks.functionId = [](const QXFunction::ScriptHandle& h) -> std::intptr_t { return 1000 + h.refId; };
    hooks.release = [](QXFunction::ScriptHandle& h) { events.push_back("release " + std::to_string(h.refId)); };

    int host = 0;
    {
        // Without hooks a script handle is inert.
        QXFunction inert(new QXFunction::ScriptHandle(3, "QXEvent", &host));
        int arg = 9;
        inert.execute(&arg);
        EXPECT_EQ(inert.handle()->functionId(), 0);
    }
    // Installed after the inert handle is gone, so no "release 3" appears in the events.
    QXFunction::ScriptHandle::setHooks(hooks);
    {
        QXFunction script(new QXFunction::ScriptHandle(7, "QXEvent", &host));
        QXFunction same(new QXFunction::ScriptHandle(7, "", &host));
        QXFunction other(new QXFunction::ScriptHandle(8, "", &host));
        int arg = 5;
        script.execute(&arg);
        script.execute(&arg, "QXPoint");
        EXPECT_TRUE(script.sameCallable(same));
        EXPECT_FALSE(script.sameCallable(other));
        EXPECT_EQ(static_cast<QXFunction::ScriptHandle*>(script.handle())->host, &host);
    }
    // Puts back empty hooks so later tests do not inherit these. It has to follow the scope above,
    // whose handles report their release through them.
    QXFunction::ScriptHandle::setHooks(QXFunction::ScriptHandle::Hooks());
    // Locals die in reverse order of declaration, so other releases 8 before same and script each
    // release 7.
    EXPECT_EQ(events, (std::vector<std::string>{"call 7 QXEvent 5 -", "call 7 QXEvent 5 QXPoint", "release 8",
                                                "release 7", "release 7"}));
}
