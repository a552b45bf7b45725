// The heap under the GL driver: megabyte blocks freed between small blocks
// that stay leave free holes that stay resident until they are handed back.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <thread>
#include <vector>

#include "render/d3d9/DriverHeap.h"

namespace {

[[maybe_unused]] std::size_t residentBytes()
{
    long pages = 0, resident = 0;
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(file);
    return std::size_t(resident) * std::size_t(sysconf(_SC_PAGESIZE));
}

// A frame of a 3D scene as the driver allocates it: megabytes of bins
// faulted in and freed again, between small blocks that stay (made in the
// first frame, freed with the object).
class [[maybe_unused]] SceneFrames {
public:
    ~SceneFrames()
    {
        for (void* block : mSmall)
            std::free(block);
    }
    void operator()()
    {
        std::vector<void*> big;
        for (std::size_t i = 0; i < kBlocks; ++i) {
            big.push_back(std::malloc(kBig));
            std::memset(big.back(), 0x5A, kBig);
            if (mSmall.size() < kBlocks)
                mSmall.push_back(std::malloc(256));
        }
        for (void* block : big)
            std::free(block);
    }

private:
    static constexpr std::size_t kBlocks = 16;
    static constexpr std::size_t kBig = 1536 << 10;
    std::vector<void*> mSmall;
};

TEST(DriverHeap, FreedHolesBetweenLiveBlocksGoBackToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator is not the C library's heap; the Release test build runs this";
#else
    keepDriverHeap();
    // Text pictures: a megabyte and a half each (below the mapping
    // threshold, so from the heap), each followed by a small block that
    // stays, as a page's labels and lists do.
    constexpr int kBlocks = 24;
    constexpr std::size_t kBig = 1536 << 10;
    std::vector<void*> big, small;
    for (int i = 0; i < kBlocks; ++i) {
        big.push_back(std::malloc(kBig));
        ASSERT_NE(big.back(), nullptr);
        std::memset(big.back(), 0x5A, kBig);
        small.push_back(std::malloc(256));
        ASSERT_NE(small.back(), nullptr);
    }
    for (void* block : big)
        std::free(block);
    const std::size_t held = residentBytes();
    EXPECT_TRUE(releaseFreedDriverHeap(true));
    const std::size_t released = residentBytes();
    // Nearly all of the 36 MB of holes: each keeps only its partial pages.
    EXPECT_GT(held, released + kBlocks * kBig * 3 / 4)
        << "resident " << held << " bytes before, " << released << " after";
    // The memory is still the heap's: it is handed out again and used.
    void* again = std::malloc(kBig);
    ASSERT_NE(again, nullptr);
    std::memset(again, 0x11, kBig);
    EXPECT_EQ(static_cast<unsigned char*>(again)[kBig - 1], 0x11);
    std::free(again);
    for (void* block : small)
        std::free(block);
#endif
}

TEST(DriverHeap, FreedTopGoesBackBeyondAMegabyte)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator is not the C library's heap; the Release test build runs this";
#else
    keepDriverHeap();
    // A page's pictures at the end of the heap, nothing after them: freed,
    // they join the free top (well under the trim threshold, so the C
    // library keeps it all).
    constexpr int kBlocks = 8;
    constexpr std::size_t kBig = 1536 << 10;
    releaseFreedDriverHeap(true);
    // Holes lower down (the other case's) are filled first, untouched, so
    // that the blocks come from the top.
    std::vector<void*> filler;
    for (int i = 0; i < 256; ++i) {
        const struct mallinfo2 info = mallinfo2();
        if (info.fordblks - info.keepcost < kBig)
            break;
        filler.push_back(std::malloc(kBig / 4));
    }
    std::vector<void*> big;
    for (int i = 0; i < kBlocks; ++i) {
        big.push_back(std::malloc(kBig));
        ASSERT_NE(big.back(), nullptr);
        std::memset(big.back(), 0x5A, kBig);
    }
    for (auto it = big.rbegin(); it != big.rend(); ++it)
        std::free(*it);
    const std::size_t top = mallinfo2().keepcost;
    ASSERT_GE(top, std::size_t(6) << 20) << "the blocks did not end at the top of the heap";
    const std::size_t held = residentBytes();
    EXPECT_TRUE(releaseFreedDriverHeap(true));
    const std::size_t released = residentBytes();
    // All of the free top but the kept megabyte.
    EXPECT_GT(held, released + top - (2 << 20))
        << "resident " << held << " bytes before, " << released << " after, of a free top of " << top;
    EXPECT_LE(mallinfo2().keepcost, std::size_t(2) << 20);
    for (void* block : filler)
        std::free(block);
#endif
}

TEST(DriverHeap, TheCheckEachSecondReleasesOnlyWhatWasFreedSinceTheLast)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator is not the C library's heap; the Release test build runs this";
#else
    keepDriverHeap();
    const auto nextCheck = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); };
    releaseFreedDriverHeap(true);
    nextCheck();
    // Holes handed back before still count as free: no release for them.
    EXPECT_FALSE(releaseFreedDriverHeap());
    // A page's pictures between blocks that stay, freed.
    constexpr int kBlocks = 16;
    constexpr std::size_t kBig = 1536 << 10;
    std::vector<void*> big, small;
    for (int i = 0; i < kBlocks; ++i) {
        big.push_back(std::malloc(kBig));
        ASSERT_NE(big.back(), nullptr);
        std::memset(big.back(), 0x5A, kBig);
        small.push_back(std::malloc(256));
    }
    for (void* block : big)
        std::free(block);
    const std::size_t held = residentBytes();
    nextCheck();
    EXPECT_TRUE(releaseFreedDriverHeap());
    const std::size_t released = residentBytes();
    EXPECT_GT(held, released + kBlocks * kBig * 3 / 4)
        << "resident " << held << " bytes before, " << released << " after";
    nextCheck();
    EXPECT_FALSE(releaseFreedDriverHeap()) << "nothing was freed since";
    for (void* block : small)
        std::free(block);
#endif
}

TEST(DriverHeap, MemoryFaultedBackEveryFrameIsReleasedEverLessOften)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator is not the C library's heap; the Release test build runs this";
#else
    keepDriverHeap();
    releaseFreedDriverHeap(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_FALSE(releaseFreedDriverHeap()) << "nothing was freed since the forced release";
    SceneFrames frame;
    const auto waitFor = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    frame();
    waitFor(1100);
    ASSERT_TRUE(releaseFreedDriverHeap()) << "a first release of freed memory";
    // The same memory is in use again by the next check: no release then,
    // and the next check comes two seconds later, not one.
    frame();
    waitFor(1100);
    EXPECT_FALSE(releaseFreedDriverHeap()) << "memory faulted back in is the driver's working set";
    waitFor(1100);
    EXPECT_FALSE(releaseFreedDriverHeap()) << "the check after a faulted-back release waits twice as long";
    waitFor(1000);
    EXPECT_TRUE(releaseFreedDriverHeap()) << "what lies free still goes back, less often";
    // Memory freed once and left alone brings the check back to each second.
    waitFor(2100);
    EXPECT_FALSE(releaseFreedDriverHeap());
    frame();
    waitFor(1100);
    EXPECT_TRUE(releaseFreedDriverHeap()) << "a release that held brings the one-second check back";
#endif
}

}  // namespace

namespace {

struct FreedAmountCase {
    const char* label;
    int blocks;  // of half a megabyte each, freed between blocks that stay
    bool released;
};

void PrintTo(const FreedAmountCase& c, std::ostream* os)
{
    *os << c.label;
}

// A page or two of textures that the device let go is a few megabytes: that
// much goes back at the next check; a megabyte is not worth a release.
const FreedAmountCase kFreedAmounts[] = {
    {"three_megabytes_go_back", 6, true},
    {"five_megabytes_go_back", 10, true},
    {"one_megabyte_stays", 2, false},
};

}  // namespace

class DriverHeapFreedAmount : public testing::TestWithParam<FreedAmountCase> {};

TEST_P(DriverHeapFreedAmount, TheNextCheckReleasesAFewMegabytesFreed)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator is not the C library's heap; the Release test build runs this";
#else
    const FreedAmountCase& c = GetParam();
    keepDriverHeap();
    const auto nextCheck = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); };
    releaseFreedDriverHeap(true);
    nextCheck();
    ASSERT_FALSE(releaseFreedDriverHeap()) << "nothing was freed since the forced release";
    constexpr std::size_t kBlock = 512 << 10;
    std::vector<void*> big, small;
    for (int i = 0; i < c.blocks; ++i) {
        big.push_back(std::malloc(kBlock));
        ASSERT_NE(big.back(), nullptr);
        std::memset(big.back(), 0x5A, kBlock);
        small.push_back(std::malloc(256));
    }
    for (void* block : big)
        std::free(block);
    const std::size_t held = residentBytes();
    nextCheck();
    EXPECT_EQ(releaseFreedDriverHeap(), c.released);
    const std::size_t after = residentBytes();
    if (c.released)
        EXPECT_GT(held, after + c.blocks * kBlock * 3 / 4) << "resident " << held << " bytes before, " << after;
    else
        EXPECT_GE(after + (256 << 10), held) << "resident " << held << " bytes before, " << after;
    for (void* block : small)
        std::free(block);
#endif
}

INSTANTIATE_TEST_SUITE_P(DriverHeap, DriverHeapFreedAmount, testing::ValuesIn(kFreedAmounts),
                         [](const testing::TestParamInfo<FreedAmountCase>& info) { return info.param.label; });

// Backed off for a 3D scene's working set, the checks still come each
// second: a page's worth of memory freed besides goes back at once, not
// half a minute later, while the working set alone is still left alone.
TEST(DriverHeap, WhileBackedOffWhatLiesFreeBeyondTheWorkingSetGoesBack)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator is not the C library's heap; the Release test build runs this";
#else
    keepDriverHeap();
    releaseFreedDriverHeap(true);
    const auto nextCheck = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); };
    nextCheck();
    ASSERT_FALSE(releaseFreedDriverHeap()) << "nothing was freed since the forced release";
    // A page shown beside the scene: its pictures, made before the scene's
    // frames and let go while the checks are backed off.
    constexpr int kPage = 8;
    constexpr std::size_t kPicture = 768 << 10;
    std::vector<void*> pictures, kept;
    for (int i = 0; i < kPage; ++i) {
        pictures.push_back(std::malloc(kPicture));
        std::memset(pictures.back(), 0x33, kPicture);
        kept.push_back(std::malloc(256));
    }
    SceneFrames frame;
    frame();
    nextCheck();
    ASSERT_TRUE(releaseFreedDriverHeap()) << "a first release of freed memory";
    frame();
    nextCheck();
    ASSERT_FALSE(releaseFreedDriverHeap()) << "memory faulted back in is the driver's working set";
    // Once more, so that the release waits four seconds.
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    ASSERT_TRUE(releaseFreedDriverHeap()) << "the working set still goes back, less often";
    frame();
    nextCheck();
    ASSERT_FALSE(releaseFreedDriverHeap()) << "faulted back again: four seconds now";
    // A second of frames of the same scene: the working set stays.
    frame();
    nextCheck();
    EXPECT_FALSE(releaseFreedDriverHeap()) << "the working set alone";
    // The page's pictures freed besides, between blocks that stay.
    for (void* block : pictures)
        std::free(block);
    frame();
    nextCheck();
    EXPECT_TRUE(releaseFreedDriverHeap()) << "six megabytes beyond the working set";
    for (void* block : kept)
        std::free(block);
#endif
}
