#include "render/d3d9/DriverHeap.h"

#include <malloc.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// A frame's worth of the driver's scratch with room to spare.
constexpr int kTrimThreshold = 64 << 20;
// Blocks below this come from the heap (and stay in it), above it from
// their own mapping, as before.
constexpr int kMapThreshold = 4 << 20;
// Free memory inside the heap worth handing back, and how often at most.
constexpr std::size_t kReleaseFree = 4 << 20;
constexpr auto kReleaseInterval = std::chrono::seconds(5);
// The top of the heap kept when the rest goes back. The driver's scratch
// is freed by the end of each frame and mostly lands in holes below the
// top, which go back anyway; a bigger top is what a page that has gone
// left behind (its textures and pictures), and kept, it stayed resident
// at whatever size the last such page left it, up to the whole pad.
constexpr std::size_t kKeptTop = 1 << 20;

std::chrono::steady_clock::time_point gLastCheck;
bool gChecked = false;

// QX_HEAP_REPORT=1 (the soak's diagnostic): at each check, a line with the
// resident size and the heap split into live blocks, free memory and the
// free top, so that a move of resident memory shows as live or as free.
bool heapReportWanted()
{
    static const bool wanted = [] {
        const char* value = std::getenv("QX_HEAP_REPORT");
        return value && value[0] == '1';
    }();
    return wanted;
}

void reportHeap(const struct mallinfo2& info, const char* when)
{
    long pages = 0, resident = 0;
    if (std::FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(file);
    }
    const long pageKb = sysconf(_SC_PAGESIZE) / 1024;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::fprintf(stderr, "heap %s: t %.1f rss %ld kB arena %zu kB live %zu kB free %zu kB top %zu kB mapped %zu kB\n",
                 when, seconds, resident * pageKb, info.arena >> 10, info.uordblks >> 10, info.fordblks >> 10,
                 info.keepcost >> 10, info.hblkhd >> 10);
}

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

bool releaseFreedDriverHeap(bool force)
{
    // Blocks of a megabyte or more (text pictures, decoded images) come and
    // go with the pages, between small blocks that stay: the holes they
    // leave are free but stay resident, and the heap only ever grew (12 MB
    // in eight minutes of page changes, all of it free memory). Now and
    // then, when enough lies free, the whole pages inside those holes go
    // back to the system; what is reused is faulted in once, not each frame.
    const auto now = std::chrono::steady_clock::now();
    if (!force && gChecked && now - gLastCheck < kReleaseInterval)
        return false;
    gLastCheck = now;
    gChecked = true;
    const struct mallinfo2 info = mallinfo2();
    if (heapReportWanted())
        reportHeap(info, "check");
    // Free memory below the top, and the free top beyond what is kept.
    const std::size_t inside = info.fordblks > info.keepcost ? info.fordblks - info.keepcost : 0;
    const std::size_t spareTop = info.keepcost > kKeptTop ? info.keepcost - kKeptTop : 0;
    if (!force && inside + spareTop < kReleaseFree)
        return false;
    malloc_trim(kKeptTop);
    if (heapReportWanted())
        reportHeap(mallinfo2(), "trimmed");
    return true;
}
