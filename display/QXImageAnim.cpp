#include "display/QXImageAnim.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/QXEvent.h"
#include "core/QXFunctionCall.h"
#include "core/QXLifetime.h"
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
        QXLifetime::free(frameTimer);
    frameTimer = nullptr;
}

std::size_t QXImageAnim::frameUrlBytes(std::size_t prefixLength, int first, int count, bool zeroPad)
{
    if (count <= 0 || prefixLength == 0)
        return 0;
    // The longest number is at one end of the run (or is padded to five).
    char number[32];
    std::size_t digits = zeroPad ? 5 : 1;
    for (long long end : {static_cast<long long>(first), static_cast<long long>(first) + count - 1}) {
        const int written = std::snprintf(number, sizeof number, zeroPad ? "%05lld" : "%lld", end);
        if (written > 0)
            digits = std::max(digits, static_cast<std::size_t>(written));
    }
    const std::size_t each = prefixLength + digits + sizeof(".png") - 1;
    // Saturates rather than wraps for any length a string can have.
    const std::size_t most = std::numeric_limits<std::size_t>::max() / static_cast<std::size_t>(count);
    return each > most ? std::numeric_limits<std::size_t>::max() : each * static_cast<std::size_t>(count);
}

bool QXImageAnim::setFrameUrls(const std::string& prefix, int first, int count, bool zeroPad)
{
    // Each name repeats the prefix: a long prefix times many frames asks
    // for gigabytes. The list as it was stays.
    if (count > kMaxFrameUrls || frameUrlBytes(prefix.size(), first, count, zeroPad) > kMaxFrameUrlBytes)
        return false;
    frameUrls.clear();
    if (prefix.empty())
        return true;
    frameUrls.reserve(static_cast<std::size_t>(std::max(count, 0)));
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
        // A copy: a listener of the load it completes may rebuild the list.
        const std::string url = frameUrls[static_cast<size_t>(frame)];
        QXWeakRef<QXImageAnim> self(this);
        setTextureFile(url, 0);
        // ... delete the image, or set a rate of its own: this call's rate
        // stands, and the timer a listener started would run on unstopped.
        if (!self)
            return;
        frameRate = rate;
        stopTimer();
    }
    QXScheduler* scheduler = QXScheduler::instance();
    if (rate > 0.0f && frameUrls.size() > 1 && scheduler)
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
            // A copy: a listener of the load it completes may rebuild the list.
            const std::string url = frameUrls[static_cast<size_t>(frameIndex)];
            QXWeakRef<QXImageAnim> self(this);
            setTextureFile(url, 0);
            if (self && frameIndex == 0) {
                QXEvent event(this, QXObjEvent::OBJ_PLAYOUT);
                // A listener may delete this image: nothing of it is touched after.
                dispatch(&event);
            }
        }
    }
    sFiring = outer;
}
