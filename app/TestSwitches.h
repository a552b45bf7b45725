#pragma once

#include <string>

// Environment switches for tests and tools, never needed by players:
//   QX_EXIT_AFTER_FRAMES=N      ends the frame loop cleanly after N frames;
//   QX_SCREENSHOT=F:path.png    writes frame F's back buffer to a PNG;
//   QX_FRAME_MS=N               the engine clock moves exactly N ms a frame,
//                               so timers and tweens land on known frames
//                               whatever the machine's speed.
// A malformed value is reported once and ignored.
class TestSwitches {
public:
    static TestSwitches fromEnvironment();
    // Parses the two texts (null when unset).
    static TestSwitches parse(const char* exitAfterFrames, const char* screenshot, const char* frameMs = nullptr);

    int exitAfterFrames = 0;
    int screenshotFrame = 0;
    std::string screenshotPath;
    int frameMs = 0;
};
