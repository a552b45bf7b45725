#include "render/d3d9/DriverHeap.h"

#include <malloc.h>

namespace {

// A frame's worth of the driver's scratch with room to spare.
constexpr int kTrimThreshold = 64 << 20;
// Blocks below this come from the heap (and stay in it), above it from
// their own mapping, as before.
constexpr int kMapThreshold = 4 << 20;

}  // namespace

void keepDriverHeap()
{
    // A software rasteriser allocates megabytes each draw (transformed
    // vertices, bins) and frees them by the frame's end. glibc hands the
    // freed top of the heap back to the system past 128 KB, so every frame
    // faulted all those pages in again, and each hand-back cost a TLB
    // shoot-down on every rasteriser thread: a third of the main thread's
    // time under the bunnymark. Held until 64 MB lie free, the pages are
    // reused.
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}
