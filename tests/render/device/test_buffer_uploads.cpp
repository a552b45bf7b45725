// Buffer uploads through the device interface lock only the range written:
// the rest of the buffer is neither sent again nor touched.
#include <gtest/gtest.h>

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
    explicit RecordingBuffer(size_t bytes) : memory(bytes, 0xAB) {}
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override
    {
        if (size == 0)
            size = static_cast<UINT>(memory.size()) - offset;
        if (offset + size > memory.size())
            return D3DERR_INVALIDCALL;
        locks.push_back({offset, size});
        *data = memory.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override { return D3D_OK; }

    struct Range {
        UINT offset, size;
    };
    std::vector<Range> locks;
    std::vector<uint8_t> memory;
};

TEST(BufferUploads, VertexUploadLocksOnlyTheVerticesWritten)
{
    constexpr int kStride = 36, kVertices = 100;
    RecordingBuffer<IDirect3DVertexBuffer9> device(kStride * kVertices);
    DirectX9VertexBuffer buffer(&device, kVertices, kStride);
    std::vector<float> data(3 * kStride / 4);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<float>(i) + 0.5f;

    buffer.upload(data.data(), 10, 3);
    ASSERT_EQ(device.locks.size(), 1u);
    EXPECT_EQ(device.locks[0].offset, 10u * kStride);
    EXPECT_EQ(device.locks[0].size, 3u * kStride);
    EXPECT_EQ(std::memcmp(device.memory.data() + 10 * kStride, data.data(), 3 * kStride), 0);
    EXPECT_EQ(device.memory[10 * kStride - 1], 0xAB) << "the vertex before is untouched";
    EXPECT_EQ(device.memory[13 * kStride], 0xAB) << "the vertex after is untouched";

    buffer.upload(data.data(), 98, 3);
    buffer.upload(data.data(), 0, 0);
    EXPECT_EQ(device.locks.size(), 1u) << "past the end or empty: nothing is locked";
    buffer.vertexBuffer = nullptr;
}

TEST(BufferUploads, IndexUploadLocksOnlyTheIndicesWritten)
{
    RecordingBuffer<IDirect3DIndexBuffer9> device(2 * 60);
    DirectX9IndexBuffer buffer(&device, 60);
    const uint16_t indices[6] = {4, 5, 6, 4, 6, 7};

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
