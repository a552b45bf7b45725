// Locks of default-pool textures: an unlock hands the bits to the texture
// and lets the CPU-side copy go; the next lock reads back exactly what the
// last one wrote, for every format, for part-locks, for textures made from
// image files and after the device has gone first.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "d3d9/D3D9Shim.h"
#include "d3d9/D3DX9.h"
#include "tests/support/OffscreenWindow.h"

#if defined(__SANITIZE_ADDRESS__)
#define QX_LOCK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_LOCK_TEST_ASAN 1
#endif
#endif
#ifdef QX_LOCK_TEST_ASAN
// The sanitizer's allocator keeps its own books (its header is not always
// installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the process has allocated and not freed.
std::size_t heapInUse()
{
#ifdef QX_LOCK_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

class TextureLockTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mWindow.open("locks", 32, 32)) << mWindow.getError();
        mD3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(mD3d, nullptr);
        mParams.Windowed = TRUE;
        mParams.hDeviceWindow = mWindow.getHandle();
        mParams.BackBufferWidth = 32;
        mParams.BackBufferHeight = 32;
        ASSERT_EQ(mD3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mWindow.getHandle(),
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &mParams, &mDevice),
                  D3D_OK);
    }
    void TearDown() override
    {
        if (mDevice)
            mDevice->Release();
        if (mD3d)
            mD3d->Release();
        mWindow.close();
    }

    OffscreenWindow mWindow;
    IDirect3D9* mD3d = nullptr;
    IDirect3DDevice9* mDevice = nullptr;
    D3DPRESENT_PARAMETERS mParams{};
};

// A byte pattern that differs at every offset of a small level and from
// one fill to the next. Block formats take any bytes (the texture stores
// them as they are).
void fill(uint8_t* bits, std::size_t size, uint8_t seed)
{
    for (std::size_t i = 0; i < size; ++i)
        bits[i] = uint8_t(i * 7 + seed);
}

TEST_F(TextureLockTest, RelockReadsBackWhatTheLastLockWrote)
{
    const struct {
        D3DFORMAT format;
        UINT width, height;
        UINT pitch;      // bytes of a row of texels (of 4 x 4 blocks)
        UINT rowHeight;  // texel rows in one such row
    } cases[] = {
        {D3DFMT_A8R8G8B8, 24, 10, 24 * 4, 1},
        // The alpha byte of an X8 texel is the caller's too.
        {D3DFMT_X8R8G8B8, 7, 5, 7 * 4, 1},
        {D3DFMT_DXT1, 16, 8, 4 * 8, 4},
        {D3DFMT_DXT5, 8, 12, 2 * 16, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(mDevice->CreateTexture(c.width, c.height, 1, 0, c.format, D3DPOOL_DEFAULT, &texture, nullptr),
                  D3D_OK);
        const std::size_t bytes = std::size_t(c.pitch) * (c.height / c.rowHeight);
        std::vector<uint8_t> expected(bytes, 0);
        D3DLOCKED_RECT locked{};
        // A fresh texture reads as zero.
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        ASSERT_EQ(UINT(locked.Pitch), c.pitch);
        EXPECT_EQ(std::memcmp(locked.pBits, expected.data(), bytes), 0);
        fill(expected.data(), bytes, 3);
        std::memcpy(locked.pBits, expected.data(), bytes);
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

        // Twice round: each relock sees the previous writes; a part-lock of
        // the lower half changes only its rows.
        const UINT top = c.height / 2 / c.rowHeight * c.rowHeight;
        const std::size_t offset = std::size_t(c.pitch) * (top / c.rowHeight);
        for (uint8_t round = 0; round < 2; ++round) {
            ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
            EXPECT_EQ(std::memcmp(locked.pBits, expected.data(), bytes), 0) << "round " << int(round);
            ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

            const RECT rect{0, LONG(top), LONG(c.width), LONG(c.height)};
            ASSERT_EQ(texture->LockRect(0, &locked, &rect, 0), D3D_OK);
            fill(expected.data() + offset, bytes - offset, uint8_t(round + 40));
            std::memcpy(locked.pBits, expected.data() + offset, bytes - offset);
            ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        }
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        EXPECT_EQ(std::memcmp(locked.pBits, expected.data(), bytes), 0);
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        texture->Release();
    }
}

// What the texture itself holds (not a copy a lock keeps) is what the
// locks wrote: a part-lock sends its rectangle, a read-only lock sends
// nothing, whatever its caller did to the bits. Read through an image file
// written from the texture and made into a texture again, whose own lock
// must give the file's pixels.
TEST_F(TextureLockTest, TheTextureHoldsWhatLocksWroteAndAFileTextureLocksToItsPixels)
{
    constexpr UINT kWidth = 16, kHeight = 8;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(mDevice->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                     nullptr),
              D3D_OK);
    std::vector<uint32_t> expected(kWidth * kHeight);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = 0xFF000000u | uint32_t(i * 0x010305u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    std::memcpy(locked.pBits, expected.data(), expected.size() * 4);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

    // Twice: the second part-lock finds the copy the first one kept.
    const RECT rects[] = {{3, 2, 9, 6}, {10, 0, 16, 3}};
    for (const RECT& rect : rects) {
        ASSERT_EQ(texture->LockRect(0, &locked, &rect, 0), D3D_OK);
        for (LONG y = rect.top; y < rect.bottom; ++y)
            for (LONG x = rect.left; x < rect.right; ++x) {
                const uint32_t texel = 0x80000000u | uint32_t(x * 16 + y * 4096 + rect.left);
                expected[std::size_t(y) * kWidth + x] = texel;
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + (y - rect.top) * locked.Pitch + (x - rect.left) * 4,
                            &texel, 4);
            }
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    }
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(locked.pBits, expected.data(), expected.size() * 4), 0);
    std::memset(locked.pBits, 0x5A, expected.size() * 4);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

    const std::string path = testing::TempDir() + "qx_lock_texture.png";
    ASSERT_EQ(D3DXSaveTextureToFileA(path.c_str(), D3DXIFF_PNG, texture, nullptr), D3D_OK);
    texture->Release();
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    ASSERT_FALSE(bytes.empty());
    IDirect3DTexture9* fromFile = nullptr;
    ASSERT_EQ(
        D3DXCreateTextureFromFileInMemoryEx(mDevice, bytes.data(), UINT(bytes.size()), 0, 0, 1, 0, D3DFMT_A8R8G8B8,
                                            D3DPOOL_DEFAULT, 0, 0, 0, nullptr, nullptr, &fromFile),
        D3D_OK);
    ASSERT_EQ(fromFile->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    ASSERT_EQ(UINT(locked.Pitch), kWidth * 4);
    EXPECT_EQ(std::memcmp(locked.pBits, expected.data(), expected.size() * 4), 0);
    ASSERT_EQ(fromFile->UnlockRect(0), D3D_OK);
    fromFile->Release();
}

// The texture outlives its device: its last bits stay readable by later
// locks.
TEST_F(TextureLockTest, BitsSurviveTheDeviceGoingFirst)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(mDevice->CreateTexture(9, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
    std::vector<uint8_t> expected(9 * 4 * 4);
    fill(expected.data(), expected.size(), 11);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    std::memcpy(locked.pBits, expected.data(), expected.size());
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    mDevice->Release();
    mDevice = nullptr;

    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(std::memcmp(locked.pBits, expected.data(), expected.size()), 0);
    static_cast<uint8_t*>(locked.pBits)[5] = 0xEE;
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[5], 0xEE);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    texture->Release();
}

// Text and image textures are filled once through a lock and then only
// drawn: a CPU-side copy kept for each after its upload doubled what they
// held (a megabyte for a 512 x 512 picture).
TEST_F(TextureLockTest, UploadedTexturesKeepNoCopyOfTheirBits)
{
    constexpr int kCount = 8;
    constexpr UINT kSide = 512;
    constexpr std::size_t kBytes = std::size_t(kSide) * kSide * 4;
    IDirect3DTexture9* textures[kCount] = {};
    for (IDirect3DTexture9*& texture : textures)
        ASSERT_EQ(mDevice->CreateTexture(kSide, kSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
                  D3D_OK);
    // Twice round: whatever the driver makes at the first upload, the
    // second lock's read-back and its buffer's release, nothing stays.
    const std::size_t before = heapInUse();
    for (int round = 0; round < 2; ++round) {
        for (IDirect3DTexture9* texture : textures) {
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
            std::memset(locked.pBits, 0x40 + round, kBytes);
            ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        }
    }
    const std::size_t after = heapInUse();
    // Less than one texture's copy in all: the driver's own bookkeeping is
    // small next to a megabyte.
    EXPECT_LT(after, before + kBytes) << "the heap grew " << (after - before) << " bytes for " << kCount
                                      << " textures of " << kBytes;
    for (IDirect3DTexture9* texture : textures)
        texture->Release();
}

}  // namespace
