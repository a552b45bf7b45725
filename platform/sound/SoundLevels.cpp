/*
 * Maps linear volume and pan to DirectSound's integer ranges, clamping what lies outside.
 */
#include "platform/sound/SoundLevels.h"

namespace {

constexpr LONG kSilence = -10000;
constexpr LONG kFullRight = 10000;

}  // namespace

LONG soundBufferVolume(float level)
{
    if (!(level > 0.0f))
        return kSilence;
    if (level >= 1.0f)
        return 0;
    return LONG((level - 1.0f) * 10000.0f);
}

LONG soundBufferPan(float pan)
{
    // Negated so that NaN enters too; the inner test then sends it to the centre.
    if (!(pan > -1.0f))
        return pan <= -1.0f ? -kFullRight : 0;
    if (pan >= 1.0f)
        return kFullRight;
    return LONG(pan * 10000.0f);
}
