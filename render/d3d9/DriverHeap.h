#pragma once

#include <cstddef>

// Keeps the memory the GL driver frees each frame in the process: see
// DriverHeap.cpp. Called where the device is made; safe to call again.
void keepDriverHeap();

// Called once a frame: at most every second, when megabytes were freed
// since the last release, hands their pages back to the system, the free
// top too beyond a megabyte. Memory handed back that the driver faults in
// and frees again by the next check is its per-frame working set: it is
// then released ever less often, up to half a minute apart, while what lies
// free beyond it still goes back at the next check. force checks and
// releases now, whatever the clock and the amount. Returns whether it
// released.
bool releaseFreedDriverHeap(bool force = false);
