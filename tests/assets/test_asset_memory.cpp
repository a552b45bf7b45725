// Loading under a memory limit: this test binary's operator new refuses
// any single allocation above a limit the test sets, as a process under a
// memory limit would (bad_alloc). A file whose bytes cannot be had must fail
// to load like a damaged one, never end the process.
#include "tests/assets/AssetsTestSupport.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "assets/PackWriter.h"
#include "assets/QXPackFile.h"

using namespace assets_test;

namespace {

std::size_t sLargestAllocation = SIZE_MAX;

// Sets the limit for as long as it lives.
struct AllocationLimit {
    explicit AllocationLimit(std::size_t bytes) { sLargestAllocation = bytes; }
    ~AllocationLimit() { sLargestAllocation = SIZE_MAX; }
};

}  // namespace

// The whole binary allocates through these: every new and delete, in the
// libraries under test too, pairs malloc with free.
void* operator new(std::size_t size)
{
    if (size > sLargestAllocation)
        throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

// A zlib stream of n zero bytes, written a megabyte at a time so that the
// test itself never asks for n bytes at once.
std::vector<uint8_t> deflatedZeros(size_t n)
{
    std::vector<uint8_t> out;
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK)
        return out;
    std::vector<uint8_t> zeros(1 << 20, 0);
    std::vector<uint8_t> chunk(1 << 16);
    size_t left = n;
    int flush = Z_NO_FLUSH;
    do {
        const size_t take = std::min(left, zeros.size());
        left -= take;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = zeros.data();
        stream.avail_in = static_cast<uInt>(take);
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            deflate(&stream, flush);
            out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return out;
}

}  // namespace

TEST(AssetMemory, ARecordTooLargeForTheMemoryFailsToLoad)
{
    StaticSettingsGuard settings;
    QXAssets::RES_CACHE = false;
    TempFolder dir{kTempParent};
    Engine engine(dir.folder() + "data/");
    // Zeros inflate a thousand times what they hold: the ratio is set aside,
    // so that the memory alone refuses the record.
    engine.assets.limits.inflateRatio = uint64_t(1) << 16;
    for (bool stepLoaded : {false, true}) {
        SCOPED_TRACE(stepLoaded ? "step loaded" : "inflated on arrival");
        QXAssets::STEP_LOADED = stepLoaded;
        // 200 MB of zeros pass the platform's 256 MB cap per record, and the
        // 64 MB the allocator allows.
        const std::vector<uint8_t> huge = deflatedZeros(size_t(200) << 20);
        PackWriter w;
        w.add("small.ini", "[a]\r\nb=1\r\n");
        const std::string name = "huge.bin";
        w.appendU32(uint32_t(name.size()));
        w.appendRaw(std::vector<uint8_t>(name.begin(), name.end()));
        w.appendU32(uint32_t(huge.size()));
        w.appendRaw(huge);
        w.add("after.ini", "[c]\r\nd=2\r\n");
        const std::string url = dir.file(stepLoaded ? "step.pack" : "whole.pack");
        ASSERT_TRUE(writeFile(url, w.bytes()));

        Recorder done, hugeFailed;
        testing::internal::CaptureStdout();
        {
            AllocationLimit limit(size_t(64) << 20);
            engine.assets.loadFile(url, done.fn());
            engine.assets.setFailureListener(dir.file(name), hugeFailed.fn());
            // Step loaded, the record is counted a slice a unit, over frames.
            engine.pumpUntil([&] { return !hugeFailed.calls.empty() && engine.stepLoader.getSteps().empty(); }, 20000);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(done.calls.size(), 1u);
        EXPECT_EQ(engine.assets.getByteArray(dir.file(name)), nullptr);
        EXPECT_EQ(hugeFailed.calls.size(), 1u);
        EXPECT_FALSE(engine.assets.isPending(dir.file(name)));
        EXPECT_EQ(out, "IO_ERROR: " + dir.file(name) + " (out of memory)\n");
        EXPECT_NE(engine.assets.getConfigFile(dir.file("small.ini")), nullptr);
        EXPECT_NE(engine.assets.getConfigFile(dir.file("after.ini")), nullptr) << "the pack goes on";
        delete static_cast<QXPackFile*>(done.calls[0]);
    }
}
