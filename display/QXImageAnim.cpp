#include "display/QXImageAnim.h"

#include <cstdio>

#include "core/QXEvent.h"
#include "core/QXFunctionCall.h"
#include "core/QXObjEvent.h"
#include "core/QXScheduler.h"
#include "core/ScriptNumber.h"

QX_DEFINE_TYPE_SIZED(QXImageAnim, QXImage, 444)

QXFunctionCall* QXImageAnim::sFiring = nullptr;

QXImageAnim::~QXImageAnim()
{
    stopTimer();
}

void QXImageAnim::dispose()
{
    stopTimer();
    QXImage::dispose();
}

void QXImageAnim::stopTimer()
{
    if (!frameTimer)
        return;
    if (frameTimer == sFiring)
        frameTimer->repeatCount = 1;
    else
        delete frameTimer;
    frameTimer = nullptr;
}

bool QXImageAnim::setFrameUrls(const std::string& prefix, int first, int count, bool zeroPad)
{
    if (count > kMaxFrameUrls)
        return false;
    frameUrls.clear();
    if (prefix.empty())
        return true;
    char number[32];
    // A first number near the end of an int's range counts on past it.
    for (int i = 0; i < count; ++i) {
        std::snprintf(number, sizeof number, zeroPad ? "%05lld" : "%lld", static_cast<long long>(first) + i);
        frameUrls.push_back(prefix + number + ".png");
    }
    return true;
}

void QXImageAnim::setFrameRate(float rate, int frame, bool force)
{
    frameRate = rate;
    stopTimer();
    const int frames = static_cast<int>(frameUrls.size());
    if ((frame != frameIndex || force) && frame >= 0 && frame < frames) {
        frameIndex = frame;
        setTextureFile(frameUrls[static_cast<size_t>(frame)], 0);
    }
    QXScheduler* scheduler = QXScheduler::instance();
    if (rate > 0.0f && frames > 1 && scheduler)
        frameTimer = scheduler->repeatCall(QXFunction::fromMethod(this, &QXImageAnim::onFrame),
                                           ScriptNumber::toInteger<int>(1000.0 / rate), 0, nullptr);
}

void QXImageAnim::onFrame(void*)
{
    QXFunctionCall* outer = sFiring;
    sFiring = frameTimer;
    const int frames = static_cast<int>(frameUrls.size());
    if (frames == 0) {
        stopTimer();
    } else {
        frameIndex = (frameIndex + 1) % frames;
        if (parent && visible) {
            setTextureFile(frameUrls[static_cast<size_t>(frameIndex)], 0);
            if (frameIndex == 0) {
                QXEvent event(this, QXObjEvent::OBJ_PLAYOUT);
                // A listener may delete this image: nothing of it is touched after.
                dispatch(&event);
            }
        }
    }
    sFiring = outer;
}
