#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "display/QXImage.h"

class QXFunctionCall;

// An image that steps through a list of frame URLs on a repeating timer.
class QXImageAnim : public QXImage {
    QX_DECLARE_TYPE(QXImageAnim)
public:
    QXImageAnim() = default;
    ~QXImageAnim() override;

    // Stops the frame timer, then disposes as an image.
    void dispose() override;

    // The most frames a frame list holds; a script's count is a number, not a
    // length anything was measured from.
    static constexpr int kMaxFrameUrls = 65536;
    // The most bytes the names of one frame list take together: every name
    // repeats the prefix.
    static constexpr std::size_t kMaxFrameUrlBytes = 16u << 20;
    // The bytes setFrameUrls would give the names (at most; saturating).
    static std::size_t frameUrlBytes(std::size_t prefixLength, int first, int count, bool zeroPad);
    // prefix + number + ".png" for first .. first + count - 1, the number
    // written with five digits when zeroPad. The shown frame is kept. A
    // count above kMaxFrameUrls, or names above kMaxFrameUrlBytes in all,
    // change nothing and give false.
    bool setFrameUrls(const std::string& prefix, int first = 0, int count = 1, bool zeroPad = false);
    // Restarts the timer at rate frames per second (none for 0 or a single
    // frame); shows frame when it differs from the current one or force.
    void setFrameRate(float rate = 0.0f, int frame = 0, bool force = true);
    void onFrame(void* arg);

    const std::vector<std::string>& getFrameUrls() const { return frameUrls; }
    int getFrameIndex() const { return frameIndex; }
    float getFrameRate() const { return frameRate; }
    QXFunctionCall* getFrameTimer() const { return frameTimer; }

    std::vector<std::string> frameUrls;
    int frameIndex = 0;
    float frameRate = 0.0f;
    QXFunctionCall* frameTimer = nullptr;

private:
    void stopTimer();

    // The frame call whose firing runs now: it cannot be deleted then, so
    // the scheduler is told to drop it after the firing. Kept outside the
    // object because a listener of the firing may delete the image.
    static QXFunctionCall* sFiring;
};
