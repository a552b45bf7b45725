#pragma once

#include <cstddef>

// Keeps the memory the GL driver frees each frame in the process: see
// DriverHeap.cpp. Called where the device is made; safe to call again.
void keepDriverHeap();

// Called once a frame: at most every few seconds, when megabytes lie free
// in the heap, hands their pages back to the system, the free top too
// beyond a megabyte. force checks and releases now, whatever the clock and
// the amount. Returns whether it released.
bool releaseFreedDriverHeap(bool force = false);
