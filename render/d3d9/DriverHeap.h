#pragma once

#include <cstddef>

// Keeps the memory the GL driver frees each frame in the process: see
// DriverHeap.cpp. Called where the device is made; safe to call again.
void keepDriverHeap();

// Called once a frame: at most every few seconds, when megabytes lie free
// inside the heap, hands their pages back to the system (the top the
// driver reuses each frame stays). force checks and releases now, whatever
// the clock and the amount. Returns whether it released.
bool releaseFreedDriverHeap(bool force = false);
