/*
 * Turns an allocation failure inside one frame into a false return, while exceptions of other
 * types still reach the caller.
 */
#include "app/FrameGuard.h"

#include <cstdio>
#include <new>
#include <stdexcept>

bool FrameGuard::run(int frame, const std::function<void()>& body)
{
    bool failed = false;
    try {
        body();
    } catch (const std::bad_alloc&) {
        failed = true;
    } catch (const std::length_error&) {
        failed = true;
    }
    if (!failed) {
        mFailing = false;
        return true;
    }
    ++mFailedFrames;
    // mFailing still holds the previous frame's outcome here, so a run of failures prints once.
    if (!mFailing)
        std::fprintf(stderr, "frame %d: not enough memory; the rest of the frame is skipped\n", frame);
    std::fflush(stderr);
    mFailing = true;
    return false;
}
