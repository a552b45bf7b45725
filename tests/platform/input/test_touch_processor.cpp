/*
 * Drives Win32TouchProcessor with synthetic SDL events and compares the events it dispatches with
 * expected text lines. The helpers queue input, and frame() moves a fixed clock, pumps the
 * window's messages and advances the stage, on which the processor reads its devices. Its
 * listeners all lead to record(), which writes one line per event into the running test's journal.
 * Because time moves only when a test says so, the click rules can be checked to the millisecond.
 * Other tests cover folding of movement, buffer overflow and loss of focus.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/QXKeyboardEvent.h"
#include "core/QXMouseEvent.h"
#include "platform/input/Win32TouchProcessor.h"
#include "platform/win32/Win32Platform.h"
#include "platform/window/Win32Stage.h"
#include "tests/support/SdlEvents.h"

namespace {

// The journal of the running test. The listener is a plain function that gets nothing but the
// event, so it reaches the fixture through this pointer; it is null between tests.
std::vector<std::string>* gJournal = nullptr;

const char* nameOf(int type)
{
    switch (type) {
    case QXKeyboardEvent::KEY_UP:
        return "KEY_UP";
    case QXKeyboardEvent::KEY_DOWN:
        return "KEY_DOWN";
    case QXKeyboardEvent::KEY_CODE:
        return "KEY_CODE";
    case QXMouseEvent::CLICK:
        return "CLICK";
    case QXMouseEvent::DOUBLE_CLICK:
        return "DOUBLE_CLICK";
    case QXMouseEvent::MOUSE_DOWN:
        return "MOUSE_DOWN";
    case QXMouseEvent::MOUSE_UP:
        return "MOUSE_UP";
    case QXMouseEvent::MOUSE_MOVE:
        return "MOUSE_MOVE";
    case QXMouseEvent::MOUSE_WHEEL:
        return "MOUSE_WHEEL";
    case QXMouseEvent::RIGHT_CLICK:
        return "RIGHT_CLICK";
    case QXMouseEvent::RIGHT_DOWN:
        return "RIGHT_DOWN";
    case QXMouseEvent::RIGHT_UP:
        return "RIGHT_UP";
    case QXMouseEvent::MIDDLE_CLICK:
        return "MIDDLE_CLICK";
    case QXMouseEvent::MIDDLE_DOWN:
        return "MIDDLE_DOWN";
    case QXMouseEvent::MIDDLE_UP:
        return "MIDDLE_UP";
    default:
        return "?";
    }
}

void record(void* arg)
{
    auto* event = static_cast<QXEvent*>(arg);
    char line[128];
    // Relies on the keyboard types being numbered below the mouse types. The type decides which
    // class the event is cast to, so a new type on the wrong side of KEY_CODE would be read as the
    // wrong class.
    if (event->type <= QXKeyboardEvent::KEY_CODE) {
        auto* key = static_cast<QXKeyboardEvent*>(event);
        if (event->type == QXKeyboardEvent::KEY_CODE)
            std::snprintf(line, sizeof line, "KEY_CODE %s%s", key->charText ? key->charText : "(null)",
                          key->ctrlKey ? " ctrl" : "");
        else
            std::snprintf(line, sizeof line, "%s %d%s%s", nameOf(event->type), key->keyCode,
                          key->ctrlKey ? " ctrl" : "", key->shiftKey ? " shift" : "");
    } else {
        auto* mouse = static_cast<QXMouseEvent*>(event);
        // Movement and delta are printed for these two types and the button flag for MOUSE_DOWN;
        // other mouse events leave just their name. Expected lists in the tests depend on this
        // exact text.
        if (event->type == QXMouseEvent::MOUSE_MOVE || event->type == QXMouseEvent::MOUSE_WHEEL)
            std::snprintf(line, sizeof line, "%s %d,%d delta %d", nameOf(event->type), mouse->movementX,
                          mouse->movementY, mouse->delta);
        else if (event->type == QXMouseEvent::MOUSE_DOWN)
            std::snprintf(line, sizeof line, "MOUSE_DOWN%s", mouse->leftButton ? " left" : "");
        else
            std::snprintf(line, sizeof line, "%s", nameOf(event->type));
    }
    // An event dispatched after TearDown has cleared the pointer is dropped.
    if (gJournal)
        gJournal->push_back(line);
}

class TouchProcessorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gJournal = &journal;
        Win32Platform::shared().useFixedClock();
        // Well past the start, so no click is "recent" by accident.
        Win32Platform::shared().advanceFixedClock(10000);
        stage.createWindow();
        stage.init();
        processor.init(&stage);
        // Registers for the whole numeric range from KEY_UP to MIDDLE_UP, so an event a test did
        // not expect shows up in the journal and fails the comparison.
        for (int type = QXKeyboardEvent::KEY_UP; type <= QXMouseEvent::MIDDLE_UP; ++type)
            processor.addEventListener(type, QXFunction::fromFunction(&record));
        pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_FOCUS_GAINED);
        // The first poll in the foreground acquires the devices.
        frame();
        // The offscreen driver has no pointer over the window: put the
        // cursor inside the stage, where the real one would be.
        processor.cursorX = 100;
        processor.cursorY = 100;
        // Drops whatever gaining the focus and the first poll dispatched, so each test starts with
        // an empty journal.
        journal.clear();
    }
    void TearDown() override
    {
        gJournal = nullptr;
        // SDL's event queue belongs to the process, so input left over here would reach the next
        // test's window.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // The clock moves first, so everything handled in the frame sees the new time. Pass 0 to run a
    // frame at the current time.
    void frame(int ms = 16)
    {
        Win32Platform::shared().advanceFixedClock(ms);
        stage.pumpMessages();
        stage.advance();
    }
    void key(SDL_Scancode code, bool down)
    {
        SDL_Event event = {};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(Win32Shim_GetSDLWindow(stage.getWindow()));
        event.key.keysym.scancode = code;
        SDL_PushEvent(&event);
    }
    void button(Uint8 which, bool down)
    {
        SDL_Event event = {};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = SDL_GetWindowID(Win32Shim_GetSDLWindow(stage.getWindow()));
        event.button.button = which;
        SDL_PushEvent(&event);
    }
    // Press, wait, release, each followed by a frame; then waits `after` ms.
    void click(Uint8 which, int heldMs, int after)
    {
        button(which, true);
        frame(0);
        // Both frames run with 0 ms, so the time between the press and the release being read is
        // exactly heldMs.
        Win32Platform::shared().advanceFixedClock(heldMs);
        button(which, false);
        frame(0);
        Win32Platform::shared().advanceFixedClock(after);
    }

    std::vector<std::string> journal;
    Win32Stage stage;
    // Declared after stage and so destroyed before it, since init() was handed a pointer to the
    // stage.
    Win32TouchProcessor processor;
};

TEST_F(TouchProcessorTest, CtrlAGivesScanCodesWithTheModifierAndTheCharacterAsKeyCode)
{
    key(SDL_SCANCODE_LCTRL, true);
    frame();
    // The character comes with the window's messages, before the frame's
    // poll reads the key that typed it.
    key(SDL_SCANCODE_A, true);
    pushText(stage.getWindow(), "a");
    frame();
    key(SDL_SCANCODE_A, false);
    key(SDL_SCANCODE_LCTRL, false);
    frame();
    // 29 is left Ctrl and 30 is A. The modifier is updated before the event goes out: pressing
    // Ctrl already carries " ctrl", and releasing it no longer does.
    std::vector<std::string> expected = {"KEY_DOWN 29 ctrl", "KEY_CODE a ctrl", "KEY_DOWN 30 ctrl", "KEY_UP 30 ctrl",
                                         "KEY_UP 29"};
    EXPECT_EQ(journal, expected);
}

TEST_F(TouchProcessorTest, ClickRules)
{
    struct Step {
        Uint8 button;
        int heldMs;
        int afterMs;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    // Clicks are dispatched on release, before the button's up event. In the third-click row the
    // releases fall at 50, 150 and 250 ms, so the last is 200 ms after the first and counts as
    // double again. A left hold of 300 ms gives no click, yet the right button held for 400 ms
    // does, as its release comes 420 ms after the left click. The state carries over between rows,
    // so each ends with a 600 ms wait that puts the next row's press beyond the 500 ms window.
    const Case cases[] = {
        {"one quick click", {{SDL_BUTTON_LEFT, 50, 600}}, {"MOUSE_DOWN left", "CLICK", "MOUSE_UP"}},
        {"double click",
         {{SDL_BUTTON_LEFT, 50, 100}, {SDL_BUTTON_LEFT, 50, 600}},
         {"MOUSE_DOWN left", "CLICK", "MOUSE_UP", "MOUSE_DOWN left", "CLICK", "DOUBLE_CLICK", "MOUSE_UP"}},
        // A double click does not renew the click time.
        {"third click within 500 ms of the first",
         {{SDL_BUTTON_LEFT, 50, 50}, {SDL_BUTTON_LEFT, 50, 50}, {SDL_BUTTON_LEFT, 50, 600}},
         {"MOUSE_DOWN left", "CLICK", "MOUSE_UP", "MOUSE_DOWN left", "CLICK", "DOUBLE_CLICK", "MOUSE_UP",
          "MOUSE_DOWN left", "CLICK", "DOUBLE_CLICK", "MOUSE_UP"}},
        {"held too long", {{SDL_BUTTON_LEFT, 300, 600}}, {"MOUSE_DOWN left", "MOUSE_UP"}},
        {"right held long but soon after a left click",
         {{SDL_BUTTON_LEFT, 50, 20}, {SDL_BUTTON_RIGHT, 400, 600}},
         {"MOUSE_DOWN left", "CLICK", "MOUSE_UP", "RIGHT_DOWN", "RIGHT_CLICK", "RIGHT_UP"}},
        {"middle click", {{SDL_BUTTON_MIDDLE, 100, 600}}, {"MIDDLE_DOWN", "MIDDLE_CLICK", "MIDDLE_UP"}},
    };
    for (const Case& c : cases) {
        journal.clear();
        for (const Step& step : c.steps)
            click(step.button, step.heldMs, step.afterMs);
        EXPECT_EQ(journal, c.expected) << c.name;
    }
}

TEST_F(TouchProcessorTest, APressOutsideTheStageIsReportedWithoutTheButtonFlag)
{
    // Ten past the right edge, while cursorY keeps its 100 from SetUp, so the horizontal position
    // alone puts the press outside.
    processor.cursorX = static_cast<int>(stage.width) + 10;
    button(SDL_BUTTON_LEFT, true);
    frame();
    button(SDL_BUTTON_LEFT, false);
    frame();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front(), "MOUSE_DOWN");
    EXPECT_FALSE(processor.left);
}

TEST_F(TouchProcessorTest, MovementAndWheelOfOneFrameAreFolded)
{
    const Uint32 id = SDL_GetWindowID(Win32Shim_GetSDLWindow(stage.getWindow()));
    for (int i = 0; i < 2; ++i) {
        SDL_Event event = {};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = id;
        event.motion.xrel = 4;
        event.motion.yrel = -1;
        SDL_PushEvent(&event);
        // Clears the motion fields before the same union is reused for the wheel.
        event = {};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = id;
        event.wheel.y = 1;
        SDL_PushEvent(&event);
    }
    frame();
    // Two motions of 4,-1 add up to 8,-2, and two wheel steps of 120 to 240. The movement goes out
    // first with delta 0, and the wheel event repeats it along with the delta.
    std::vector<std::string> expected = {"MOUSE_MOVE 8,-2 delta 0", "MOUSE_WHEEL 8,-2 delta 240"};
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(processor.wheelTotal, 240);
}

// More key changes in one frame than the buffer holds: what was read is
// dispatched, and the releases that were lost are recovered, so no key stays
// held.
TEST_F(TouchProcessorTest, AnOverflowingFrameLeavesNoKeyStuck)
{
    // Ten keys make twenty changes. The presses are queued first, so what no longer fits in the
    // buffer is releases. Shift is among the keys to show that its modifier flag recovers too.
    const SDL_Scancode keys[] = {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R,
                                 SDL_SCANCODE_T,      SDL_SCANCODE_Y, SDL_SCANCODE_U, SDL_SCANCODE_I, SDL_SCANCODE_O};
    for (SDL_Scancode k : keys)
        key(k, true);
    for (SDL_Scancode k : keys)
        key(k, false);
    frame();
    int downs = 0, ups = 0;
    for (const std::string& line : journal) {
        // The comparison yields a bool, which adds 1 for each line that starts with the name.
        downs += line.compare(0, 8, "KEY_DOWN") == 0;
        ups += line.compare(0, 6, "KEY_UP") == 0;
    }
    EXPECT_EQ(downs, 10);
    EXPECT_EQ(ups, 10);
    EXPECT_FALSE(processor.shift);
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(processor.keyStates[code], 0) << code;
    // The lost releases came last, after everything that was read.
    EXPECT_EQ(journal.back().compare(0, 6, "KEY_UP"), 0);
}

// A button pressed here and released in another window: the release never
// reaches the device, and the catch-up after a later overflow must not
// report it either.
TEST_F(TouchProcessorTest, AReleaseInAnotherWindowIsNotReportedAfterAnOverflow)
{
    button(SDL_BUTTON_LEFT, true);
    frame();
    ASSERT_EQ(journal, (std::vector<std::string>{"MOUSE_DOWN left"}));
    pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_FOCUS_LOST);
    button(SDL_BUTTON_LEFT, false);
    frame();
    // The frames after the focus returns let the processor take up its devices again, and the
    // clear that follows discards anything they reported.
    pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_FOCUS_GAINED);
    frame();
    frame();
    journal.clear();
    // More movement in one frame than the buffer holds.
    const Uint32 window = SDL_GetWindowID(Win32Shim_GetSDLWindow(stage.getWindow()));
    // Runs to kMouseBufferSize inclusive, one motion more than that size. The steps alternate
    // between -1 and 1, so the running total stays at -1 or 0.
    for (DWORD i = 0; i <= Win32TouchProcessor::kMouseBufferSize; ++i) {
        SDL_Event event = {};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = window;
        event.motion.xrel = (i % 2) ? 1 : -1;
        SDL_PushEvent(&event);
    }
    frame();
    for (const std::string& line : journal)
        EXPECT_EQ(line.rfind("MOUSE_MOVE", 0), 0u) << line;
    // The loop above would also pass on an empty journal; this makes sure the movement was
    // reported at all.
    EXPECT_FALSE(journal.empty());
}

// Keys held when the window loses the focus are released there and then:
// their releases in the other window never reach the game, and a listener
// waiting for a KEY_UP (a text input's key repeat) must not wait for good.
TEST_F(TouchProcessorTest, SwitchingAwayReleasesEveryHeldKey)
{
    key(SDL_SCANCODE_RIGHT, true);
    key(SDL_SCANCODE_LSHIFT, true);
    key(SDL_SCANCODE_A, true);
    key(SDL_SCANCODE_A, false);
    frame();
    // 205 is the right arrow, pressed before Shift (42) and so without " shift". A (30) is pressed
    // and released again here, so it must not be released a second time when the focus goes.
    ASSERT_EQ(journal,
              (std::vector<std::string>{"KEY_DOWN 205", "KEY_DOWN 42 shift", "KEY_DOWN 30 shift", "KEY_UP 30 shift"}));
    journal.clear();
    pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_FOCUS_LOST);
    key(SDL_SCANCODE_RIGHT, false);
    key(SDL_SCANCODE_LSHIFT, false);
    frame();
    // In scan code order, each with the modifiers left after it.
    EXPECT_EQ(journal, (std::vector<std::string>{"KEY_UP 42", "KEY_UP 205"}));
    journal.clear();
    pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_FOCUS_GAINED);
    frame();
    frame();
    // Nothing more once back, and losing the focus again releases nothing.
    pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_FOCUS_LOST);
    frame();
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // journal.
    EXPECT_TRUE(journal.empty()) << journal.front();
    pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_FOCUS_GAINED);
    frame();
    frame();
}

TEST_F(TouchProcessorTest, SwitchingAwayClearsTheModifiers)
{
    key(SDL_SCANCODE_LSHIFT, true);
    frame();
    ASSERT_TRUE(processor.shift);
    pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_FOCUS_LOST);
    key(SDL_SCANCODE_LSHIFT, false);
    frame();
    EXPECT_FALSE(processor.shift);
    pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_FOCUS_GAINED);
    frame();
    frame();
    key(SDL_SCANCODE_A, true);
    frame();
    // Without " shift": the modifier did not come back with the focus. The journal still holds the
    // earlier Shift events, so just the last line is compared.
    EXPECT_EQ(journal.back(), "KEY_DOWN 30");
}

}  // namespace
