/*
 * Drives an engine's step loader on a simulated clock, so that frame budgets can be checked
 * exactly and without waiting. Each unit of a TimedStep moves the shared microsecond counter
 * forward by its cost, and the loader reads that counter through the clock the fixture installs.
 * Steps given a log write their name to it, which turns the order of work into a list to compare.
 * The tests cover the time budget, priorities, deleted steps, and how steps rank against uploads
 * and file requests.
 */
#include "tests/assets/AssetsTestSupport.h"
#include "tests/assets/FakeLoader.h"

#include <deque>

using namespace assets_test;

namespace {

// A small step that costs a fixed time on the fake clock per unit.
class TimedStep : public QXObject {
public:
    TimedStep(int& clockUs, int costUs, int units, std::vector<std::string>* log = nullptr, std::string name = "",
              int priority = 0)
        : mClockUs(clockUs), mCostUs(costUs), mUnits(units), mLog(log), mName(std::move(name)), mPriority(priority)
    {
    }
    int stepPriority() override { return mPriority; }
    bool loadStep() override
    {
        mClockUs += mCostUs;
        ++done;
        if (mLog)
            mLog->push_back(mName);
        // Returns true while units are left: with two units the first call gives true and the
        // second false.
        return done < mUnits;
    }
    bool isLoaded() override { return done >= mUnits; }
    int done = 0;

private:
    int& mClockUs;
    int mCostUs;
    int mUnits;
    std::vector<std::string>* mLog;
    std::string mName;
    int mPriority;
};

class StepLoaderTest : public ::testing::Test {
protected:
    StepLoaderTest() : engine(dir.folder() + "data/")
    {
        // Whole milliseconds, rounded down: 63 units of 250 us still read as 15 ms, and the 64th
        // makes it 16.
        engine.stepLoader.clock = [this] { return clockUs / 1000; };
    }
    // Must stay above `engine`: members are built in declaration order, and the engine's
    // constructor argument uses this folder.
    TempFolder dir{kTempParent};
    Engine engine;
    int clockUs = 0;
};

}  // namespace

TEST_F(StepLoaderTest, ThousandSmallStepsKeepToTheBudget)
{
    struct Case {
        int costUs;
        size_t perFrame;
    };
    // The loop continues while fewer than 16 ms have passed: 16 units of 1 ms,
    // 64 of 0.25 ms, and one long unit still ends the frame's loading.
    const Case cases[] = {{1000, 16}, {250, 64}, {40000, 1}};
    for (const Case& c : cases) {
        // A deque leaves its elements in place while it grows at the end, so the pointers given to
        // addStep stay valid.
        std::deque<TimedStep> steps;
        for (int i = 0; i < 1000; ++i) {
            steps.emplace_back(clockUs, c.costUs, 1);
            engine.stepLoader.addStep(&steps.back());
        }
        auto doneCount = [&] {
            size_t n = 0;
            for (TimedStep& s : steps)
                n += size_t(s.done);
            return n;
        };
        size_t before = 0;
        int frames = 0;
        // The cap ends the test if the loader stops making progress; the slowest case needs 1000
        // frames.
        while (!engine.stepLoader.getSteps().empty() && frames < 2000) {
            engine.stepLoader.advance(16);
            size_t now = doneCount();
            // The last frame may be partial: at 16 per frame, 62 frames run 992 steps and 8
            // remain.
            if (now < 1000) {
                EXPECT_EQ(now - before, c.perFrame) << "cost " << c.costUs << " frame " << frames;
            }
            before = now;
            ++frames;
        }
        EXPECT_EQ(doneCount(), 1000u);
        EXPECT_EQ(frames, int((1000 + c.perFrame - 1) / c.perFrame)) << "cost " << c.costUs;
    }
}

TEST_F(StepLoaderTest, EqualPrioritiesRunFirstThenNewestAndLowPrioritiesLast)
{
    std::vector<std::string> log;
    TimedStep a(clockUs, 0, 2, &log, "A"), b(clockUs, 0, 1, &log, "B"), c(clockUs, 0, 1, &log, "C");
    TimedStep low(clockUs, 0, 1, &log, "low", -1);
    engine.stepLoader.addStep(&a);
    engine.stepLoader.addStep(&low);
    engine.stepLoader.addStep(&b);
    engine.stepLoader.addStep(&c);
    while (engine.stepLoader.loadStep()) {
    }
    // A was added first and runs both its units before the others of priority 0; of those, the
    // later C precedes B.
    EXPECT_EQ(log, (std::vector<std::string>{"A", "A", "C", "B", "low"}));

    engine.stepLoader.addStep(&a);
    // b was not added again, so this removes a step that is not in the list.
    engine.stepLoader.removeStep(&b);
    engine.stepLoader.removeStep(&a);
    EXPECT_TRUE(engine.stepLoader.getSteps().empty());
}

TEST_F(StepLoaderTest, StepDeletedWhileListedIsDroppedUnread)
{
    // Placing a new step reads the listed steps' priorities and the loop
    // reads the last one: neither may reach a deleted step.
    std::vector<std::string> log;
    auto* gone = new TimedStep(clockUs, 0, 3, &log, "gone", 1);
    engine.stepLoader.addStep(gone);
    delete gone;
    TimedStep kept(clockUs, 0, 2, &log, "kept");
    engine.stepLoader.addStep(&kept);
    auto* late = new TimedStep(clockUs, 0, 1, &log, "late");
    engine.stepLoader.addStep(late);
    delete late;
    while (engine.stepLoader.loadStep()) {
    }
    EXPECT_EQ(log, (std::vector<std::string>{"kept", "kept"}));
    EXPECT_TRUE(engine.stepLoader.getSteps().empty());
}

TEST_F(StepLoaderTest, UploadsComeFirstThenRequestsThenSteps)
{
    std::vector<std::string> log;
    int uploads = 2;
    engine.stepLoader.uploadStep = [&] {
        // False means nothing is left to upload, and the loader goes on to other work.
        if (uploads == 0)
            return false;
        --uploads;
        log.push_back("upload");
        clockUs += 1000;
        return true;
    };
    FakeNetwork net;
    useFakeLoaders(engine.assets, net);
    net.deferred = true;  // the one slot stays busy after its first request
    Recorder r;
    engine.assets.loadFile("x", r.fn());
    engine.assets.loadFile("y", r.fn());
    TimedStep step(clockUs, 1000, 3, &log, "step");
    engine.stepLoader.addStep(&step);

    // Two uploads and three steps of 1 ms take 5 ms, so everything fits into one advance.
    engine.stepLoader.advance(16);
    EXPECT_EQ(log, (std::vector<std::string>{"upload", "upload", "step", "step", "step"}));
    EXPECT_EQ(net.requests, std::vector<std::string>{"x"});
    net.waiting.clear();

    // Nothing to do: advance returns at once.
    log.clear();
    int start = clockUs;
    // y was never requested, so it has to be dropped before the loader is truly idle.
    engine.assets.requestQueue.clear();
    engine.stepLoader.advance(16);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(clockUs, start);
}
