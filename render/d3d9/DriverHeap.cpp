#include "render/d3d9/DriverHeap.h"

#include <malloc.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// A frame's worth of the driver's scratch with room to spare.
constexpr int kTrimThreshold = 64 << 20;
// Blocks below this come from the heap (and stay in it), above it from
// their own mapping, as before.
constexpr int kMapThreshold = 4 << 20;
// Free resident memory worth handing back, and how often at most it is
// looked for. A page change lets the device's textures of that page go, a
// few megabytes: with a higher threshold they could stay resident for good,
// and the resident size would move by that much with whatever was let go
// last. A release costs milliseconds, but only after megabytes were let go
// (a page change), not in a steady scene.
constexpr std::size_t kReleaseFree = 2 << 20;
constexpr auto kReleaseInterval = std::chrono::seconds(1);
// The top of the heap kept when the rest goes back. The driver's scratch
// is freed by the end of each frame and mostly lands in holes below the
// top, which go back anyway; a bigger top is what a page that has gone
// left behind (its textures and pictures), and kept, it stayed resident
// at whatever size the last such page left it, up to the whole pad.
constexpr std::size_t kKeptTop = 1 << 20;

// When what a release handed back is faulted in and freed again by the next
// check, it was the driver's own per-frame memory (a 3D scene's bins can be
// tens of megabytes): releasing it again costs the release and the faults
// each time and gains nothing, so that much is then released ever less
// often. Only a release this big can be taken for such a working set: the
// few megabytes a page change frees and the next page takes again are not
// one, and backing off for them left ten megabytes and more resident for
// half a minute at a time. The checks still come each second: what lies
// free beyond the working set goes back at once.
constexpr auto kLongestInterval = std::chrono::seconds(32);
constexpr std::size_t kWorkingSetRelease = 4 << 20;

std::chrono::steady_clock::time_point gLastCheck;
std::chrono::steady_clock::duration gInterval = kReleaseInterval;
// While backed off: until when, and the working set then left resident.
std::chrono::steady_clock::time_point gBackedOffUntil;
std::size_t gWorkingSet = 0;
bool gChecked = false;
// Whether the last check released, and how many resident bytes it gave.
bool gJustReleased = false;
std::size_t gReleasedBytes = 0;
// Resident size and live heap right after the last release (or the first
// check): what resident memory grew beyond live growth since was freed and
// stayed.
std::size_t gResidentAtRelease = 0;
std::size_t gLiveAtRelease = 0;

std::size_t residentBytes()
{
    long pages = 0, resident = 0;
    if (std::FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(file);
    }
    return resident > 0 ? std::size_t(resident) * std::size_t(sysconf(_SC_PAGESIZE)) : 0;
}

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

void reportHeap(const struct mallinfo2& info, std::size_t resident, const char* when)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::fprintf(stderr, "heap %s: t %.1f rss %zu kB arena %zu kB live %zu kB free %zu kB top %zu kB mapped %zu kB\n",
                 when, seconds, resident >> 10, info.arena >> 10, info.uordblks >> 10, info.fordblks >> 10,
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
    const std::size_t resident = residentBytes();
    if (heapReportWanted())
        reportHeap(info, resident, "check");
    // Releasing walks every free block and hands back their pages with a
    // TLB shoot-down on each rasteriser thread: milliseconds. The free
    // figure counts holes already handed back, so it cannot tell whether
    // there is anything to gain; resident growth beyond live growth since
    // the last release can (freed blocks stay resident, reused ones were).
    const std::size_t live = info.uordblks + info.hblkhd;
    if (gResidentAtRelease == 0) {
        gResidentAtRelease = resident;
        gLiveAtRelease = live;
    }
    const double freedSince = (double(resident) - double(gResidentAtRelease)) - (double(live) - double(gLiveAtRelease));
    if (gJustReleased && !force) {
        gJustReleased = false;
        if (gReleasedBytes >= kWorkingSetRelease && freedSince >= double(gReleasedBytes) / 2) {
            gInterval = std::min<std::chrono::steady_clock::duration>(gInterval * 2, kLongestInterval);
            gBackedOffUntil = now + gInterval;
            // What came back, not all that went: a release also hands back
            // memory that nobody takes again.
            gWorkingSet = std::min(gReleasedBytes, std::size_t(freedSince));
            return false;
        }
        gInterval = kReleaseInterval;
        gWorkingSet = 0;
    }
    // Backed off, the working set stays resident; only what lies free beyond
    // it is worth a release before the time is up.
    const bool backedOff = !force && gWorkingSet != 0 && now < gBackedOffUntil;
    const double worthReleasing = double(kReleaseFree) + (backedOff ? double(gWorkingSet) : 0.0);
    const std::size_t spareTop = info.keepcost > kKeptTop ? info.keepcost - kKeptTop : 0;
    if (!force && freedSince < worthReleasing && (backedOff || spareTop < kReleaseFree))
        return false;
    malloc_trim(kKeptTop);
    const struct mallinfo2 after = mallinfo2();
    gResidentAtRelease = residentBytes();
    gReleasedBytes = resident > gResidentAtRelease ? resident - gResidentAtRelease : 0;
    gJustReleased = true;
    gLiveAtRelease = after.uordblks + after.hblkhd;
    if (heapReportWanted()) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - now).count();
        std::fprintf(stderr, "heap release took %.3f ms\n", ms);
        reportHeap(after, gResidentAtRelease, "trimmed");
    }
    return true;
}
