// Buffer uploads through the device interface lock only the range written:
// the rest of the buffer is neither sent again nor touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "d3d9/D3D9.h"
#include "render/d3d9/DirectX9IndexBuffer.h"
#include "render/d3d9/DirectX9VertexBuffer.h"

namespace {

// Records each lock and hands out its own bytes, as the device's buffers do.
template <class Interface>
class RecordingBuffer final : public Interface {
public:
    // Filled with 0xAB so that a byte the code under test never wrote can be told from one it did.
    explicit RecordingBuffer(size_t bytes) : memory(bytes, 0xAB) {}
    // The recorder lives on the test's stack, so both counting calls answer a constant and nothing
    // is ever deleted through them.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override
    {
        // Size 0 means everything from the offset to the end. The resolved size is what gets
        // recorded, so a whole-buffer lock shows as 3600 bytes however it was asked for.
        if (size == 0)
            size = static_cast<UINT>(memory.size()) - offset;
        // A range past the end fails before it is recorded, so `locks` holds granted locks only.
        if (offset + size > memory.size())
            return D3DERR_INVALIDCALL;
        locks.push_back({offset, size, flags});
        *data = memory.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override { return D3D_OK; }

    struct Range {
        UINT offset, size;
        DWORD flags;
    };
    std::vector<Range> locks;
    std::vector<uint8_t> memory;
};

TEST(BufferUploads, VertexUploadLocksOnlyTheVerticesWritten)
{
    constexpr int kStride = 36, kVertices = 100;
    RecordingBuffer<IDirect3DVertexBuffer9> device(kStride * kVertices);
    DirectX9VertexBuffer buffer(&device, kVertices, kStride);
    // Three vertices of 36 bytes are 27 floats, each with a different value, so data copied from
    // the wrong place fails the comparison.
    std::vector<float> data(3 * kStride / 4);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<float>(i) + 0.5f;

    buffer.upload(data.data(), 10, 3);
    ASSERT_EQ(device.locks.size(), 1u);
    EXPECT_EQ(device.locks[0].offset, 10u * kStride);
    EXPECT_EQ(device.locks[0].size, 3u * kStride);
    EXPECT_EQ(std::memcmp(device.memory.data() + 10 * kStride, data.data(), 3 * kStride), 0);
    // Vertices 10 to 12 fill bytes 360 to 467; bytes 359 and 468 are the neighbours on either
    // side.
    EXPECT_EQ(device.memory[10 * kStride - 1], 0xAB) << "the vertex before is untouched";
    EXPECT_EQ(device.memory[13 * kStride], 0xAB) << "the vertex after is untouched";

    buffer.upload(data.data(), 98, 3);
    // An empty upload must stop before Lock, where a size of 0 would take the whole buffer.
    buffer.upload(data.data(), 0, 0);
    EXPECT_EQ(device.locks.size(), 1u) << "past the end or empty: nothing is locked";
    // Detaches the recorder, which the test owns, before the wrapper is destroyed.
    buffer.vertexBuffer = nullptr;
}

// Appends never make the driver wait: one after what was written locks only
// its range with no-overwrite; one that starts the buffer over discards the
// whole of it, so the driver may swap in fresh storage.
TEST(BufferUploads, AppendsLockWithoutWaitingForDraws)
{
    constexpr int kStride = 36, kVertices = 100;
    RecordingBuffer<IDirect3DVertexBuffer9> device(kStride * kVertices);
    DirectX9VertexBuffer buffer(&device, kVertices, kStride);
    std::vector<float> data(4 * kStride / 4, 2.5f);
    // The first case writes four vertices yet locks all 100; the last ends exactly at the buffer's
    // end, 96 + 4 = 100.
    const struct {
        int start;
        bool startOver;
        UINT offset, size;
        DWORD flags;
    } cases[] = {
        {0, true, 0, kStride * kVertices, D3DLOCK_DISCARD},
        {4, false, 4 * kStride, 4 * kStride, D3DLOCK_NOOVERWRITE},
        {96, false, 96 * kStride, 4 * kStride, D3DLOCK_NOOVERWRITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        device.locks.clear();
        // Wiped for each case, so bytes left by the one before cannot satisfy the comparison.
        std::fill(device.memory.begin(), device.memory.end(), 0xAB);
        buffer.append(data.data(), c.start, 4, c.startOver);
        ASSERT_EQ(device.locks.size(), 1u);
        EXPECT_EQ(device.locks[0].offset, c.offset);
        EXPECT_EQ(device.locks[0].size, c.size);
        EXPECT_EQ(device.locks[0].flags, c.flags);
        EXPECT_EQ(std::memcmp(device.memory.data() + c.start * kStride, data.data(), 4 * kStride), 0);
    }
    device.locks.clear();
    buffer.upload(data.data(), 8, 4);
    ASSERT_EQ(device.locks.size(), 1u);
    EXPECT_EQ(device.locks[0].flags, 0u) << "a plain upload may be read back";
    buffer.vertexBuffer = nullptr;
}

TEST(BufferUploads, IndexUploadLocksOnlyTheIndicesWritten)
{
    RecordingBuffer<IDirect3DIndexBuffer9> device(2 * 60);
    DirectX9IndexBuffer buffer(&device, 60);
    const uint16_t indices[6] = {4, 5, 6, 4, 6, 7};

    // Indices are two bytes each, so six from index 6 on fill bytes 12 to 23, with 11 and 24 just
    // outside.
    buffer.upload(indices, 6, 6);
    ASSERT_EQ(device.locks.size(), 1u);
    EXPECT_EQ(device.locks[0].offset, 12u);
    EXPECT_EQ(device.locks[0].size, 12u);
    EXPECT_EQ(std::memcmp(device.memory.data() + 12, indices, sizeof indices), 0);
    EXPECT_EQ(device.memory[11], 0xAB);
    EXPECT_EQ(device.memory[24], 0xAB);
    buffer.indexBuffer = nullptr;
}

}  // namespace
