// Small textures queued as images draw from copies in shared pages. Checked
// on the null device, whose textures are pixels in memory: where each copy
// sits, what the page holds around it, when a copy is made again, and which
// textures draw from themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/QXMatrix3D.h"
#include "render/QXBitmapData.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXRenderContext.h"
#include "render/QXTexture.h"
#include "render/QXTextureAtlas.h"
#include "render/null/NullContext.h"

namespace {

// Records the texture each draw reads.
class BindingContext : public NullContext {
public:
    std::vector<QXTexture*> drawnFrom;
    // A texture whose pixels the device will not give (kept compressed),
    // and the reads asked for it.
    QXTexture* unreadable = nullptr;
    int unreadableReads = 0;

    bool readTexture(QXTexture* texture, QXBitmapData* bitmap) override
    {
        if (texture == unreadable) {
            ++unreadableReads;
            return false;
        }
        return NullContext::readTexture(texture, bitmap);
    }

protected:
    void doBindTexture(int sampler, QXTexture* texture, bool wrap, bool pointFilter) override
    {
        NullContext::doBindTexture(sampler, texture, wrap, pointFilter);
        mBound = texture;
    }
    void doDrawIndexed(QXIndexBuffer* indices, int firstIndex, int numTriangles, int firstVertex,
                       int numVertices) override
    {
        NullContext::doDrawIndexed(indices, firstIndex, numTriangles, firstVertex, numVertices);
        drawnFrom.push_back(mBound);
    }

private:
    QXTexture* mBound = nullptr;
};

// A picture whose every pixel differs from its neighbours, alpha included.
std::unique_ptr<QXBitmapData> pattern(int width, int height, uint32_t seed)
{
    auto pixels = std::make_unique<QXBitmapData>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels->setPixel(x, y, (seed * 2654435761u) ^ (static_cast<uint32_t>(y * 977 + x) * 40503u));
    return pixels;
}

class TextureAtlasTest : public testing::Test {
protected:
    void TearDown() override
    {
        for (QXTexture* texture : mTextures) {
            texture->dispose();
            delete texture;
        }
        QXFreeGPUManager::instance()->dispose();
    }

    QXTexture* make(int width, int height, uint32_t seed, int format = QXContext::TEXTURE_BGRA)
    {
        mPixels.push_back(pattern(width, height, seed));
        QXTexture* texture = device.createTexture(width, height, format, false, false, mPixels.back().get());
        mTextures.push_back(texture);
        return texture;
    }

    QXTextureAtlas::Place placeOf(QXTexture* texture)
    {
        QXTextureAtlas::Place place;
        EXPECT_TRUE(device.atlas().find(device, texture, &place));
        return place;
    }

    // The page's pixels, as the device holds them.
    QXBitmapData pageOf(const QXTextureAtlas::Place& place)
    {
        QXBitmapData page;
        // As its first draw would, the page uploads its pixels.
        place.page->uploadGPU();
        EXPECT_TRUE(device.readTexture(place.page, &page));
        return page;
    }

    // What the page holds at (x, y) of the copy, -1 and the size reaching
    // into its border.
    static uint32_t copyAt(const QXBitmapData& page, const QXTextureAtlas::Place& place, int x, int y)
    {
        const int left = static_cast<int>(place.u0 * QXTextureAtlas::kPageSize);
        const int top = static_cast<int>(place.v0 * QXTextureAtlas::kPageSize);
        return page.getPixel(left + x, top + y);
    }

    bool queue(QXTexture* texture)
    {
        const float white[4] = {1, 1, 1, 1};
        return device.queueImage(texture, QXRenderContext::BLEND_NORMAL, QXMatrix3D(), white, false, false);
    }

    BindingContext device;
    QXTextureAtlas& atlas = device.atlas();
    std::vector<std::unique_ptr<QXBitmapData>> mPixels;
    std::vector<QXTexture*> mTextures;
};

}  // namespace

TEST_F(TextureAtlasTest, EachCopyHoldsItsTextureInABorderOfItsEdgePixels)
{
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {5, 7}, {26, 37}, {128, 3}, {3, 128}, {128, 128}};
    std::vector<QXTextureAtlas::Place> places;
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        QXTexture* texture = make(size.width, size.height, static_cast<uint32_t>(places.size() + 1));
        const QXTextureAtlas::Place place = placeOf(texture);
        ASSERT_NE(place.page, nullptr);
        EXPECT_FLOAT_EQ((place.u1 - place.u0) * QXTextureAtlas::kPageSize, static_cast<float>(size.width));
        EXPECT_FLOAT_EQ((place.v1 - place.v0) * QXTextureAtlas::kPageSize, static_cast<float>(size.height));
        const QXBitmapData& pixels = *mPixels.back();
        const QXBitmapData page = pageOf(place);
        int wrong = 0;
        for (int y = -1; y <= size.height; ++y)
            for (int x = -1; x <= size.width; ++x) {
                const int sx = std::min(std::max(x, 0), size.width - 1);
                const int sy = std::min(std::max(y, 0), size.height - 1);
                wrong += copyAt(page, place, x, y) != pixels.getPixel(sx, sy) ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0);
        places.push_back(place);
    }
    // No two copies (borders included) share a pixel.
    for (size_t i = 0; i < places.size(); ++i)
        for (size_t j = i + 1; j < places.size(); ++j) {
            const float texel = 1.0f / QXTextureAtlas::kPageSize;
            const auto& a = places[i];
            const auto& b = places[j];
            const bool apart = a.page != b.page || a.u1 + texel <= b.u0 - texel || b.u1 + texel <= a.u0 - texel ||
                               a.v1 + texel <= b.v0 - texel || b.v1 + texel <= a.v0 - texel;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    EXPECT_EQ(atlas.pageCount(), 1);
}

TEST_F(TextureAtlasTest, TexturesACopyCannotStandForDrawFromThemselves)
{
    QXTexture* target = device.createTexture(8, 8, QXContext::TEXTURE_BGRA, true, false, nullptr);
    device.uploadTexture(target, nullptr, QXContext::TEXTURE_BGRA);
    mTextures.push_back(target);
    const struct {
        const char* name;
        QXTexture* texture;
    } cases[] = {
        {"wider than the largest copy", make(QXTextureAtlas::kMostSide + 1, 4, 1)},
        {"higher than the largest copy", make(4, QXTextureAtlas::kMostSide + 1, 2)},
        {"compressed", make(4, 4, 3, QXContext::TEXTURE_DXT1)},
        {"a render target", target},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QXTextureAtlas::Place place;
        EXPECT_FALSE(atlas.find(device, c.texture, &place));
        device.drawnFrom.clear();
        ASSERT_TRUE(queue(c.texture));
        device.present();
        EXPECT_EQ(device.drawnFrom, std::vector<QXTexture*>{c.texture});
    }
    EXPECT_EQ(atlas.pageCount(), 0);
}

// Interleaved images of small textures are one draw from the page, once
// the textures are on the device (each first upload draws what waits); with
// copies off, a draw each from their own textures.
TEST_F(TextureAtlasTest, InterleavedImagesOfSmallTexturesAreOneDraw)
{
    QXTexture* pictures[3] = {make(26, 37, 1), make(26, 37, 2), make(9, 4, 3)};
    for (QXTexture* picture : pictures)
        picture->uploadGPU();
    for (bool copies : {true, false}) {
        SCOPED_TRACE(copies ? "copies" : "no copies");
        device.setTextureCopies(copies);
        device.drawnFrom.clear();
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(queue(pictures[i % 3]));
        device.present();
        if (copies) {
            ASSERT_EQ(device.drawnFrom.size(), 1u);
            EXPECT_EQ(device.drawnFrom[0], placeOf(pictures[2]).page);
        } else {
            ASSERT_EQ(device.drawnFrom.size(), 12u);
            for (int i = 0; i < 12; ++i)
                EXPECT_EQ(device.drawnFrom[static_cast<size_t>(i)], pictures[i % 3]);
        }
    }
    device.setTextureCopies(true);
}

// New pixels reach the texture by an upload (after its device object was
// let go); the copy is made again in its place, and images queued before it
// are drawn first, with the old pixels.
TEST_F(TextureAtlasTest, ACopyIsMadeAgainAfterEveryUploadOfItsTexture)
{
    QXTexture* picture = make(6, 5, 1);
    const QXTextureAtlas::Place before = placeOf(picture);
    const int copies = atlas.copiesMade();
    EXPECT_EQ(placeOf(picture).u0, before.u0);
    EXPECT_EQ(atlas.copiesMade(), copies) << "nothing new to copy";

    ASSERT_TRUE(queue(picture));
    const int drawsBefore = device.stats().draws;
    mPixels.back()->setPixel(0, 0, 0x12345678u);
    picture->releaseGPU();
    const QXTextureAtlas::Place after = placeOf(picture);
    EXPECT_EQ(device.stats().draws, drawsBefore + 1) << "the image queued before is drawn before the upload";
    EXPECT_EQ(atlas.copiesMade(), copies + 1);
    EXPECT_EQ(after.page, before.page);
    EXPECT_EQ(after.u0, before.u0);
    EXPECT_EQ(after.v0, before.v0);
    const QXBitmapData page = pageOf(after);
    EXPECT_EQ(copyAt(page, after, 0, 0), 0x12345678u);
    EXPECT_EQ(copyAt(page, after, -1, -1), 0x12345678u) << "the border follows";
}

TEST_F(TextureAtlasTest, RoomOfATextureThatWentIsTakenAgainAndFullPagesRefuse)
{
    QXTexture* first = make(20, 20, 1);
    QXTexture* second = make(20, 20, 2);
    const QXTextureAtlas::Place firstPlace = placeOf(first);
    placeOf(second);
    mTextures.erase(mTextures.begin());
    delete first;
    const QXTextureAtlas::Place third = placeOf(make(20, 20, 3));
    EXPECT_EQ(third.u0, firstPlace.u0);
    EXPECT_EQ(third.v0, firstPlace.v0);

    // Largest copies until every page is full.
    const int cellsAcross = QXTextureAtlas::kPageSize / (QXTextureAtlas::kMostSide + 2);
    const int room = QXTextureAtlas::kMostPages * cellsAcross * cellsAcross;
    int copied = 0;
    for (int i = 0; i < room + 1; ++i) {
        QXTextureAtlas::Place place;
        copied += atlas.find(device, make(QXTextureAtlas::kMostSide, QXTextureAtlas::kMostSide, 10 + i), &place);
    }
    EXPECT_EQ(atlas.pageCount(), QXTextureAtlas::kMostPages);
    EXPECT_LT(copied, room + 1) << "the last has no room";
    EXPECT_GE(copied, room - cellsAcross) << "the smaller copies fill the first page's gaps";

    // Every copy gone: all the room is there again.
    for (QXTexture* texture : mTextures) {
        texture->dispose();
        delete texture;
    }
    mTextures.clear();
    QXTextureAtlas::Place place;
    for (int i = 0; i < cellsAcross * cellsAcross; ++i)
        EXPECT_TRUE(atlas.find(device, make(QXTextureAtlas::kMostSide, QXTextureAtlas::kMostSide, 1000 + i), &place));
    EXPECT_EQ(atlas.pageCount(), QXTextureAtlas::kMostPages) << "pages are kept";
}

// A texture that goes while an image of it waits in the queue may leave its
// page empty; a copy written where its copy was must not reach that image,
// which is drawn first, with the pixels it was queued with, whether the room
// is the same cell or one cut again from the emptied page. The textures
// copied after it were uploaded before (drawn with a shader, say), so no
// upload of theirs draws the queue.
TEST_F(TextureAtlasTest, RoomOfATextureThatWentIsWrittenOnlyAfterImagesQueuedFromIt)
{
    const struct {
        const char* name;
        int width, height;
        // Another copy keeps the page from emptying: the same cell is taken.
        bool another;
    } kLaters[] = {
        {"SameSize", 20, 20, false}, {"Larger", 40, 40, false}, {"Smaller", 8, 8, false}, {"SameCell", 20, 20, true}};
    const auto uploaded = [this](int width, int height, uint32_t seed) {
        QXTexture* texture = make(width, height, seed);
        EXPECT_TRUE(texture->uploadGPU());
        return texture;
    };
    for (const auto& later : kLaters) {
        SCOPED_TRACE(later.name);
        if (later.another)
            placeOf(make(30, 30, 4));
        QXTexture* gone = make(20, 20, 1);
        const QXTextureAtlas::Place gonePlace = placeOf(gone);
        QXTexture* next = uploaded(later.width, later.height, 2);
        QXTexture* last = uploaded(5, 5, 3);
        ASSERT_TRUE(queue(gone));
        mTextures.erase(std::find(mTextures.begin(), mTextures.end(), gone));
        gone->dispose();
        delete gone;
        ASSERT_EQ(device.queuedImages(), 1);
        const int drawsBefore = device.stats().draws;
        const QXTextureAtlas::Place place = placeOf(next);
        ASSERT_EQ(place.page, gonePlace.page);
        ASSERT_EQ(place.u0, gonePlace.u0) << "the room is taken again";
        ASSERT_EQ(place.v0, gonePlace.v0);
        EXPECT_EQ(device.stats().draws, drawsBefore + 1) << "the image queued before is drawn before the copy";
        EXPECT_EQ(device.queuedImages(), 0);
        // Nothing queued reads the old room now: a copy into fresh room keeps
        // the queue.
        ASSERT_TRUE(queue(next));
        const int drawsAfter = device.stats().draws;
        placeOf(last);
        EXPECT_EQ(device.stats().draws, drawsAfter) << "a copy into room nobody read keeps the queue";
        device.setImageBatching(false);
        device.setImageBatching(true);
        for (QXTexture* texture : mTextures) {
            texture->dispose();
            delete texture;
        }
        mTextures.clear();
    }
}

// A texture whose pixels were let go once the device held them (a text
// field's raster) draws from itself from then on; the room its copy took is
// given back, as a page full of copies nobody draws from would leave later
// pictures without room.
TEST_F(TextureAtlasTest, ATextureThatCannotBeCopiedAnyMoreGivesItsRoomBack)
{
    placeOf(make(30, 30, 1));
    QXTexture* text = make(40, 16, 2);
    const QXTextureAtlas::Place before = placeOf(text);
    text->sourcePixels = nullptr;
    QXTextureAtlas::Place place;
    EXPECT_FALSE(atlas.find(device, text, &place));
    EXPECT_EQ(text->atlasSlot, -1);
    const QXTextureAtlas::Place next = placeOf(make(40, 16, 3));
    EXPECT_EQ(next.u0, before.u0) << "the room is taken again";
    EXPECT_EQ(next.v0, before.v0);
}

// A texture whose pixels the device cannot give draws from itself, and is
// not tried again at every image until an upload brings new pixels.
TEST_F(TextureAtlasTest, ATextureTheDeviceCannotReadIsTriedOncePerUpload)
{
    QXTexture* picture = make(8, 8, 1);
    device.unreadable = picture;
    for (int i = 0; i < 3; ++i) {
        device.drawnFrom.clear();
        ASSERT_TRUE(queue(picture));
        device.present();
        EXPECT_EQ(device.drawnFrom, std::vector<QXTexture*>{picture});
    }
    EXPECT_EQ(device.unreadableReads, 1);
    picture->releaseGPU();
    ASSERT_TRUE(queue(picture));
    device.present();
    EXPECT_EQ(device.unreadableReads, 2) << "the next upload is tried";
    device.unreadable = nullptr;
    ASSERT_TRUE(queue(picture));
    device.present();
    EXPECT_EQ(device.drawnFrom.back(), picture) << "still the upload that could not be read";
    picture->releaseGPU();
    QXTextureAtlas::Place place;
    EXPECT_TRUE(atlas.find(device, picture, &place)) << "a readable upload is copied";
}
