/*
 * Reads the test switches from three environment texts, each checked on its own, so one malformed
 * value does not affect the others.
 */
#include "app/TestSwitches.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool parsePositive(const std::string& text, int& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // Rejects trailing characters such as 12x. strtol returns its largest value on overflow, which
    // the upper bound also catches, and what passes fits an int.
    if (*end != '\0' || value <= 0 || value > 1000000000L)
        return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

TestSwitches TestSwitches::fromEnvironment()
{
    return parse(std::getenv("QX_EXIT_AFTER_FRAMES"), std::getenv("QX_SCREENSHOT"), std::getenv("QX_FRAME_MS"));
}

TestSwitches TestSwitches::parse(const char* exitAfterFrames, const char* screenshot, const char* frameMs)
{
    TestSwitches switches;
    // parsePositive leaves its output untouched on failure, so a rejected value keeps the default
    // 0.
    if (frameMs && *frameMs && !parsePositive(frameMs, switches.frameMs))
        std::fprintf(stderr, "QX_FRAME_MS ignored: expected a positive number of milliseconds, got \"%s\"\n", frameMs);
    if (exitAfterFrames && *exitAfterFrames && !parsePositive(exitAfterFrames, switches.exitAfterFrames))
        std::fprintf(stderr, "QX_EXIT_AFTER_FRAMES ignored: expected a positive frame count, got \"%s\"\n",
                     exitAfterFrames);
    if (screenshot && *screenshot) {
        std::string text = screenshot;
        // The first colon separates, so the path may contain more: 5:C:/a.png means frame 5 and
        // C:/a.png.
        std::size_t colon = text.find(':');
        int frame = 0;
        if (colon == std::string::npos || colon + 1 >= text.size() || !parsePositive(text.substr(0, colon), frame)) {
            std::fprintf(stderr, "QX_SCREENSHOT ignored: expected FRAME:path.png, got \"%s\"\n", screenshot);
        } else {
            switches.screenshotFrame = frame;
            switches.screenshotPath = text.substr(colon + 1);
        }
    }
    return switches;
}
