#pragma once

#include <string>

// Environment switches for tests and tools, never needed by players:
//   QX_EXIT_AFTER_FRAMES=N      ends the frame loop cleanly after N frames;
//   QX_SCREENSHOT=F:path.png    writes frame F's back buffer to a PNG.
// A malformed value is reported once and ignored.
class TestSwitches {
public:
    static TestSwitches fromEnvironment();
    // Parses the two texts (null when unset).
    static TestSwitches parse(const char* exitAfterFrames, const char* screenshot);

    int exitAfterFrames = 0;
    int screenshotFrame = 0;
    std::string screenshotPath;
};
