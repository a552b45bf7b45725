#pragma once

#include <functional>

// Runs one frame of the loop. An allocation failure in engine work outside
// any script call (event dispatch to listeners, delayed calls, loads, the
// draw) would otherwise leave the loop and end the process mid-frame: the
// rest of that frame is given up instead, one error line on standard error
// says so, and the loop goes on with the next frame. Frames failing one
// after another are reported by their first; a frame that completes ends
// the run.
class FrameGuard {
public:
    // Returns whether the frame ran to its end.
    bool run(int frame, const std::function<void()>& body);

    // Frames given up since the loop started.
    int failedFrames() const { return mFailedFrames; }

private:
    bool mFailing = false;
    int mFailedFrames = 0;
};
