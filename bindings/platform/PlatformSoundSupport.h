#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "bindings/BindingSupport.h"
#include "core/QXEventDispatcher.h"
#include "platform/sound/QXSound.h"
#include "platform/sound/QXSoundManager.h"

// Members written by hand; named as the script sees them so that their error
// texts name the script function.
namespace scriptapi {

// A script number as an int: truncated toward zero, held to the int range
// (not a number is 0).
inline int toSaturatedInt(double value)
{
    if (!(value == value))
        return 0;
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(value);
}

// A script number as an unsigned parameter: truncated toward zero to a 64-bit
// integer (held to its range) whose low 32 bits are the value, so -1 arrives
// with all bits set.
inline unsigned toUnsigned32(double value)
{
    if (!(value == value))
        return 0;
    double limit = 9223372036854775807.0;
    int64_t whole = value >= limit    ? std::numeric_limits<int64_t>::max()
                    : value <= -limit ? std::numeric_limits<int64_t>::min()
                                      : int64_t(value);
    return unsigned(uint64_t(whole) & 0xFFFFFFFFu);
}

inline QXSoundManager* instance()
{
    return QXSoundManager::instance;
}

inline QXSound* playSound(QXSoundManager* self, std::string& fileName, bool loop, double priority)
{
    return self->playSound(fileName, loop, toSaturatedInt(priority));
}

inline void setPosition(QXSound* self, double position)
{
    self->setPosition(toUnsigned32(position));
}

}  // namespace scriptapi
