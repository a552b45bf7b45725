#pragma once

#include "win32/WinTypes.h"

// The buffer volume of a linear level, in hundredths of a decibel:
// int((level - 1) x 10000), truncated toward zero (1 is full level, 0 is
// silence). Levels above 1 play at full level; below 0 or not a number, at
// silence, since the buffer takes nothing outside its range.
LONG soundBufferVolume(float level);

// The buffer pan of a pan from -1 (left) to 1 (right): int(pan x 10000),
// held to the buffer's range; not a number is the centre.
LONG soundBufferPan(float pan);
