// One input poll with 100 queued desktop events: queueing them (SDL calls
// the DirectInput stand-in's watch then), the window's message pump and the
// keyboard and mouse polls, per event. The reference is SDL alone: the same
// 100 events pushed and drained with nothing built on them. Resident memory is reported as a
// counter (kilobytes, the process's peak).
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <sys/resource.h>

#include "core/QXFunction.h"
#include "core/QXKeyboardEvent.h"
#include "core/QXMouseEvent.h"
#include "platform/input/Win32TouchProcessor.h"
#include "platform/win32/Win32Platform.h"
#include "platform/window/Win32Stage.h"
#include "win32/SdlWindowBridge.h"

namespace {

constexpr int kEvents = 100;

int gDispatched = 0;

void count(void*)
{
    ++gDispatched;
}

double residentKb()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss);
}

// 100 events as a busy frame brings them, each device's buffer filled
// exactly: 16 key changes, 20 typed characters, 48 moves, 8 button changes
// and 8 wheel steps (64 mouse entries).
void pushEvents(Uint32 windowId)
{
    SDL_Event event = {};
    for (int i = 0; i < 16; ++i) {
        event = {};
        event.type = (i % 2 == 0) ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = windowId;
        event.key.keysym.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + i / 2);
        SDL_PushEvent(&event);
    }
    for (int i = 0; i < 20; ++i) {
        event = {};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = windowId;
        event.text.text[0] = static_cast<char>('a' + i);
        SDL_PushEvent(&event);
    }
    for (int i = 0; i < 48; ++i) {
        event = {};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = windowId;
        event.motion.xrel = (i % 2) ? 1 : -1;
        SDL_PushEvent(&event);
    }
    for (int i = 0; i < 8; ++i) {
        event = {};
        event.type = (i % 2 == 0) ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = windowId;
        event.button.button = SDL_BUTTON_LEFT;
        SDL_PushEvent(&event);
        event = {};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = windowId;
        event.wheel.y = 1;
        SDL_PushEvent(&event);
    }
}

struct Input {
    Win32Stage stage;
    Win32TouchProcessor processor;
    Uint32 windowId = 0;

    Input()
    {
        Win32Platform::shared().useFixedClock();
        stage.createWindow();
        stage.init();
        processor.init(&stage);
        for (int type = QXKeyboardEvent::KEY_UP; type <= QXMouseEvent::MIDDLE_UP; ++type)
            processor.addEventListener(type, QXFunction::fromFunction(&count));
        windowId = SDL_GetWindowID(Win32Shim_GetSDLWindow(stage.getWindow()));
        SDL_Event focus = {};
        focus.type = SDL_WINDOWEVENT;
        focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        focus.window.windowID = windowId;
        SDL_PushEvent(&focus);
        poll();
    }

    void poll()
    {
        stage.pumpMessages();
        processor.pollKeyboard();
        processor.pollMouse();
    }
};

void BM_InputPoll100Events(benchmark::State& state)
{
    Input input;
    gDispatched = 0;
    for (auto _ : state) {
        // Pushing runs the device's event watch, part of the cost.
        pushEvents(input.windowId);
        input.poll();
        // Half a second of clock between frames: no click joins the next.
        Win32Platform::shared().advanceFixedClock(500);
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
    state.counters["ns_per_event"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEvents,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["dispatched_per_poll"] = static_cast<double>(gDispatched) / static_cast<double>(state.iterations());
    state.counters["rss_kb"] = residentKb();
}
BENCHMARK(BM_InputPoll100Events);

// The reference: SDL's own queue, the same events pushed and drained.
void BM_SdlQueueOnly100Events(benchmark::State& state)
{
    Input input;
    for (auto _ : state) {
        pushEvents(input.windowId);
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            benchmark::DoNotOptimize(event.type);
        }
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
    state.counters["ns_per_event"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEvents,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rss_kb"] = residentKb();
}
BENCHMARK(BM_SdlQueueOnly100Events);

}  // namespace

BENCHMARK_MAIN();
