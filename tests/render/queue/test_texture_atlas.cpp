// Small textures queued as images draw from copies in shared pages. Checked
// on the null device, whose textures are pixels in memory: where each copy
// sits, what the page holds around it, when a copy is made (and when it is
// not worth making), and which textures draw from themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/QXMatrix3D.h"
#include "render/QXBitmapData.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXRenderContext.h"
#include "render/QXTexture.h"
#include "render/QXTextureAtlas.h"
#include "render/null/NullContext.h"

namespace {

// Records the texture each draw reads, and what reaches the device in order:
// 'w' a write into a texture's part, 'd' a draw.
class BindingContext : public NullContext {
public:
    std::vector<QXTexture*> drawnFrom;
    std::string events;
    // A texture whose pixels the device will not give (kept compressed),
    // and the reads asked for it.
    QXTexture* unreadable = nullptr;
    int unreadableReads = 0;
    int reads = 0;

    bool readTexture(QXTexture* texture, QXBitmapData* bitmap) override
    {
        ++reads;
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
        events += 'd';
    }
    void doUpdateTextureRect(QXTexture* texture, const QXBitmapData& pixels, int x, int y) override
    {
        NullContext::doUpdateTextureRect(texture, pixels, x, y);
        events += 'w';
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

    void drop(QXTexture* texture)
    {
        mTextures.erase(std::find(mTextures.begin(), mTextures.end(), texture));
        texture->dispose();
        delete texture;
    }

    // A frame ends and the next starts.
    void nextFrame()
    {
        device.endFrame();
        device.present();
        device.beginFrame();
    }

    // The textures drawn in a frame, and a new frame started: a copy is made
    // when asked for from then on.
    void settle(const std::vector<QXTexture*>& textures)
    {
        for (QXTexture* texture : textures) {
            texture->uploadGPU();
            atlas.noteFrame(texture);
        }
        nextFrame();
    }

    QXTextureAtlas::Place placeOf(QXTexture* texture)
    {
        QXTextureAtlas::Place place;
        EXPECT_TRUE(atlas.find(texture, &place));
        return place;
    }

    QXTextureAtlas::Place settledPlaceOf(QXTexture* texture)
    {
        settle({texture});
        return placeOf(texture);
    }

    // The page's pixels, as the device holds them; none for no place.
    QXBitmapData pageOf(const QXTextureAtlas::Place& place)
    {
        QXBitmapData page;
        EXPECT_TRUE(place.page && device.readTexture(place.page, &page));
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

    // Whether the page holds the copy of pixels at the place, border included.
    static bool holds(const QXBitmapData& page, const QXTextureAtlas::Place& place, const QXBitmapData& pixels)
    {
        const int width = pixels.getWidth(), height = pixels.getHeight();
        if (page.getWidth() != QXTextureAtlas::kPageSize || page.getHeight() != QXTextureAtlas::kPageSize)
            return false;
        for (int y = -1; y <= height; ++y)
            for (int x = -1; x <= width; ++x) {
                const int sx = std::min(std::max(x, 0), width - 1);
                const int sy = std::min(std::max(y, 0), height - 1);
                if (copyAt(page, place, x, y) != pixels.getPixel(sx, sy))
                    return false;
            }
        return true;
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
    std::vector<QXTexture*> textures;
    for (const auto& size : sizes)
        textures.push_back(make(size.width, size.height, static_cast<uint32_t>(textures.size() + 1)));
    settle(textures);
    std::vector<QXTextureAtlas::Place> places;
    for (size_t i = 0; i < textures.size(); ++i) {
        SCOPED_TRACE(testing::Message() << sizes[i].width << " x " << sizes[i].height);
        const QXTextureAtlas::Place place = placeOf(textures[i]);
        ASSERT_NE(place.page, nullptr);
        EXPECT_FLOAT_EQ((place.u1 - place.u0) * QXTextureAtlas::kPageSize, static_cast<float>(sizes[i].width));
        EXPECT_FLOAT_EQ((place.v1 - place.v0) * QXTextureAtlas::kPageSize, static_cast<float>(sizes[i].height));
        EXPECT_TRUE(holds(pageOf(place), place, *mPixels[i]));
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
        settle({c.texture});
        QXTextureAtlas::Place place;
        EXPECT_FALSE(atlas.find(c.texture, &place));
        device.drawnFrom.clear();
        ASSERT_TRUE(queue(c.texture));
        device.present();
        EXPECT_EQ(device.drawnFrom, std::vector<QXTexture*>{c.texture});
    }
    EXPECT_EQ(atlas.pageCount(), 0);
}

// Interleaved images of small textures are one draw from the page from the
// second frame they are drawn in; the first draws each from its texture,
// and so does every frame with copies off.
TEST_F(TextureAtlasTest, InterleavedImagesOfSmallTexturesAreOneDrawFromTheirSecondFrame)
{
    QXTexture* pictures[3] = {make(26, 37, 1), make(26, 37, 2), make(9, 4, 3)};
    for (QXTexture* picture : pictures)
        picture->uploadGPU();
    const struct {
        const char* name;
        bool copies;
        bool fromPage;
    } frames[] = {{"first frame", true, false}, {"second frame", true, true}, {"copies off", false, false}};
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.name);
        device.setTextureCopies(frame.copies);
        device.drawnFrom.clear();
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(queue(pictures[i % 3]));
        device.present();
        if (frame.fromPage) {
            ASSERT_EQ(device.drawnFrom.size(), 1u);
            EXPECT_EQ(device.drawnFrom[0], placeOf(pictures[2]).page);
        } else {
            ASSERT_EQ(device.drawnFrom.size(), 12u);
            for (int i = 0; i < 12; ++i)
                EXPECT_EQ(device.drawnFrom[static_cast<size_t>(i)], pictures[i % 3]);
        }
        nextFrame();
    }
    device.setTextureCopies(true);
}

// Images that come in long runs of one texture are a draw a run from the
// texture itself: a copy would save a draw only every so many images, and
// each would read from a large page. The same textures dealt in turn split
// a draw at every image, and are copied.
TEST_F(TextureAtlasTest, TexturesWhoseImagesComeInLongRunsAreNotCopied)
{
    QXTexture* pictures[3] = {make(16, 16, 1), make(16, 16, 2), make(9, 4, 3)};
    const int kRun = static_cast<int>(QXTextureAtlas::kLongRun);
    const auto frame = [&](bool grouped) {
        device.drawnFrom.clear();
        for (int i = 0; i < 3 * kRun; ++i)
            EXPECT_TRUE(queue(pictures[grouped ? i / kRun : i % 3]));
        device.present();
        nextFrame();
        return device.drawnFrom.size();
    };
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(frame(true), 3u) << "a draw a run, each from its texture";
    EXPECT_EQ(atlas.copiesMade(), 0);
    EXPECT_EQ(device.reads, 0);
    EXPECT_EQ(frame(false), static_cast<size_t>(3 * kRun)) << "dealt in turn, from the textures";
    EXPECT_EQ(frame(false), 1u) << "then from their copies";
    EXPECT_EQ(atlas.copiesMade(), 3);
}

// A picture made again every frame (a text field whose text changes) and
// one whose pixels are let go after its first frame (a still text field)
// are never read back nor written into a page: copying them would cost more
// than it saves.
TEST_F(TextureAtlasTest, PicturesThatDoNotStayTwoFramesAreNeverCopied)
{
    QXTexture* still = make(40, 16, 1);
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        QXTexture* changing = make(40, 16, 10 + frame);
        device.drawnFrom.clear();
        ASSERT_TRUE(queue(changing));
        ASSERT_TRUE(queue(still));
        device.present();
        EXPECT_EQ(device.drawnFrom, (std::vector<QXTexture*>{changing, still}));
        // The still field lets its pixels go once the device holds them.
        still->sourcePixels = nullptr;
        drop(changing);
        nextFrame();
    }
    EXPECT_EQ(device.reads, 0);
    EXPECT_EQ(atlas.copiesMade(), 0);
    EXPECT_EQ(atlas.pageCount(), 0);
}

// New pixels reach the texture by an upload (after its device object was
// let go) or by a write into part of it: the copy is made again in its
// place once the new pixels were drawn in two frames, and until then the
// texture draws from itself, with its new pixels.
TEST_F(TextureAtlasTest, ACopyIsMadeAgainOnceNewPixelsStay)
{
    const struct {
        const char* name;
        bool partWrite;
    } ways[] = {{"upload", false}, {"part written", true}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        QXTexture* picture = make(6, 5, 1);
        const QXTextureAtlas::Place before = settledPlaceOf(picture);
        const int copies = atlas.copiesMade();
        EXPECT_EQ(placeOf(picture).u0, before.u0);
        EXPECT_EQ(atlas.copiesMade(), copies) << "nothing new to copy";

        ASSERT_TRUE(queue(picture));
        const int drawsBefore = device.stats().draws;
        const unsigned uploads = picture->uploads;
        if (way.partWrite) {
            QXBitmapData part(1, 1);
            part.setPixel(0, 0, 0x12345678u);
            device.updateTextureRect(picture, part, 0, 0);
        } else {
            mPixels.back()->setPixel(0, 0, 0x12345678u);
            picture->releaseGPU();
            picture->uploadGPU();
        }
        EXPECT_EQ(picture->uploads, uploads + 1) << "the new pixels count as an upload";
        EXPECT_EQ(device.stats().draws, drawsBefore + 1) << "the image queued before is drawn first";
        QXTextureAtlas::Place place;
        EXPECT_FALSE(atlas.find(picture, &place)) << "new pixels draw from the texture until they stay";
        nextFrame();
        const QXTextureAtlas::Place after = placeOf(picture);
        ASSERT_NE(after.page, nullptr);
        EXPECT_EQ(atlas.copiesMade(), copies + 1);
        EXPECT_EQ(after.page, before.page);
        EXPECT_EQ(after.u0, before.u0);
        EXPECT_EQ(after.v0, before.v0);
        const QXBitmapData page = pageOf(after);
        EXPECT_EQ(copyAt(page, after, 0, 0), 0x12345678u);
        EXPECT_EQ(copyAt(page, after, -1, -1), 0x12345678u) << "the border follows";
        drop(picture);
    }
}

// A page the queue drew from this frame is not written again in the frame
// (a software rasteriser would finish everything drawn so far first): the
// new copy waits for the next frame's start, and its texture draws from
// itself until then.
TEST_F(TextureAtlasTest, APageDrawnThisFrameIsWrittenAtTheNextFrameStart)
{
    QXTexture* first = make(10, 10, 1);
    QXTexture* second = make(12, 8, 2);
    settle({first, second});
    ASSERT_TRUE(queue(first));
    device.present();
    device.events.clear();
    device.drawnFrom.clear();
    ASSERT_TRUE(queue(second));
    ASSERT_TRUE(queue(first));
    device.present();
    EXPECT_EQ(device.events, "dd") << "no write between the frame's draws";
    EXPECT_EQ(device.drawnFrom[0], second);
    EXPECT_EQ(atlas.copiesWaiting(), 1);

    device.events.clear();
    nextFrame();
    EXPECT_EQ(device.events, "w") << "written as the frame starts";
    EXPECT_EQ(atlas.copiesWaiting(), 0);
    const QXTextureAtlas::Place place = placeOf(second);
    EXPECT_TRUE(holds(pageOf(place), place, *mPixels[1]));
    device.drawnFrom.clear();
    ASSERT_TRUE(queue(second));
    ASSERT_TRUE(queue(first));
    device.present();
    EXPECT_EQ(device.drawnFrom, std::vector<QXTexture*>{place.page}) << "one draw from the page";
}

TEST_F(TextureAtlasTest, RoomOfATextureThatWentIsTakenAgainAndFullPagesRefuse)
{
    QXTexture* first = make(20, 20, 1);
    QXTexture* second = make(20, 20, 2);
    QXTexture* third = make(20, 20, 3);
    settle({first, second, third});
    const QXTextureAtlas::Place firstPlace = placeOf(first);
    placeOf(second);
    drop(first);
    const QXTextureAtlas::Place thirdPlace = placeOf(third);
    EXPECT_EQ(thirdPlace.u0, firstPlace.u0);
    EXPECT_EQ(thirdPlace.v0, firstPlace.v0);

    // Largest copies until every page is full.
    const int cellsAcross = QXTextureAtlas::kPageSize / (QXTextureAtlas::kMostSide + 2);
    const int room = QXTextureAtlas::kMostPages * cellsAcross * cellsAcross;
    std::vector<QXTexture*> largest;
    for (int i = 0; i < room + 1; ++i)
        largest.push_back(make(QXTextureAtlas::kMostSide, QXTextureAtlas::kMostSide, 10 + i));
    settle(largest);
    int copied = 0;
    for (QXTexture* texture : largest) {
        QXTextureAtlas::Place place;
        copied += atlas.find(texture, &place);
    }
    EXPECT_EQ(atlas.pageCount(), QXTextureAtlas::kMostPages);
    EXPECT_LT(copied, room + 1) << "the last has no room";
    EXPECT_GE(copied, room - cellsAcross) << "the smaller copies fill the first page's gaps";
    EXPECT_EQ(atlas.pagesEmptiedForRoom(), 0) << "full pages are not emptied";

    // Every copy gone: all the room is there again.
    for (QXTexture* texture : std::vector<QXTexture*>(mTextures))
        drop(texture);
    std::vector<QXTexture*> again;
    for (int i = 0; i < cellsAcross * cellsAcross; ++i)
        again.push_back(make(QXTextureAtlas::kMostSide, QXTextureAtlas::kMostSide, 1000 + i));
    settle(again);
    for (QXTexture* texture : again)
        placeOf(texture);
    EXPECT_EQ(atlas.pageCount(), QXTextureAtlas::kMostPages) << "pages are kept a while";
}

// A texture that found no room does not search again at its every image:
// only once room was given back. A cell no smaller than one that found no
// room does not search either.
TEST_F(TextureAtlasTest, NoRoomIsRememberedUntilRoomIsGivenBack)
{
    const int cellsAcross = QXTextureAtlas::kPageSize / (QXTextureAtlas::kMostSide + 2);
    std::vector<QXTexture*> largest;
    for (int i = 0; i < QXTextureAtlas::kMostPages * cellsAcross * cellsAcross; ++i)
        largest.push_back(make(QXTextureAtlas::kMostSide, QXTextureAtlas::kMostSide, 10 + i));
    QXTexture* late = make(QXTextureAtlas::kMostSide, QXTextureAtlas::kMostSide, 1);
    QXTexture* sameSize = make(QXTextureAtlas::kMostSide, QXTextureAtlas::kMostSide, 2);
    largest.push_back(late);
    largest.push_back(sameSize);
    settle(largest);
    for (QXTexture* texture : largest) {
        QXTextureAtlas::Place place;
        atlas.find(texture, &place);
    }
    QXTextureAtlas::Place place;
    ASSERT_FALSE(atlas.find(late, &place));
    const int searches = atlas.roomSearches();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(queue(late));
        ASSERT_TRUE(queue(sameSize));
    }
    device.present();
    EXPECT_EQ(atlas.roomSearches(), searches);

    drop(largest[5]);
    EXPECT_TRUE(atlas.find(late, &place)) << "room given back is searched for";
    EXPECT_EQ(atlas.roomSearches(), searches + 1);
}

// Pages full of cells whose textures went, each pinned by a few copies that
// stay, have no cell for a larger picture. The sparsest is emptied: its
// copies are made again where they fit (in the other pages' free cells),
// and the larger picture takes the room, written at the next frame's start
// since images queued this frame may still read the page.
TEST_F(TextureAtlasTest, APagePinnedByAFewCopiesEmptiesForAPictureThatFoundNoRoom)
{
    // 60 x 60 pictures, 16 cells of 62 a shelf, 16 shelves a page.
    std::vector<QXTexture*> small;
    const int perPage = 16 * 16;
    for (int i = 0; i < QXTextureAtlas::kMostPages * perPage; ++i)
        small.push_back(make(60, 60, 100 + i));
    settle(small);
    std::vector<QXTextureAtlas::Place> places;
    for (QXTexture* texture : small)
        places.push_back(placeOf(texture));
    ASSERT_EQ(atlas.pageCount(), QXTextureAtlas::kMostPages);
    // Three survivors a page.
    std::vector<size_t> survivors;
    for (size_t i = 0; i < small.size(); ++i) {
        if (i % perPage == 7 || i % perPage == 100 || i % perPage == 200)
            survivors.push_back(i);
        else
            drop(small[i]);
    }
    QXTexture* large = make(100, 100, 7);
    settle({large});
    // The survivors are drawn this frame, from their pages.
    for (size_t i : survivors)
        ASSERT_TRUE(queue(small[i]));
    QXTextureAtlas::Place place;
    EXPECT_FALSE(atlas.find(large, &place)) << "its copy waits for the frame's start";
    EXPECT_EQ(atlas.pagesEmptiedForRoom(), 1);
    EXPECT_EQ(atlas.copiesWaiting(), 1);
    // The queued survivors' pixels stay where the queue reads them.
    device.events.clear();
    device.present();
    for (size_t i : survivors)
        ASSERT_TRUE(atlas.find(small[i], &place) || atlas.copiesWaiting() > 1);
    nextFrame();
    EXPECT_EQ(atlas.copiesWaiting(), 0);
    const QXTextureAtlas::Place largePlace = placeOf(large);
    EXPECT_TRUE(holds(pageOf(largePlace), largePlace, *mPixels[QXTextureAtlas::kMostPages * perPage]));
    for (size_t i : survivors) {
        const QXTextureAtlas::Place moved = placeOf(small[i]);
        EXPECT_TRUE(holds(pageOf(moved), moved, *mPixels[i])) << "survivor " << i;
    }
    EXPECT_EQ(atlas.pagesEmptiedForRoom(), 1) << "once is enough";
}

// A texture that goes while an image of it waits in the queue may leave its
// page empty; a copy written where its copy was must not reach that image.
// The later copy waits for the next frame's start, and the queue draws on
// with the pixels it was queued with, whether the room is the same cell or
// one cut again from the emptied page.
TEST_F(TextureAtlasTest, RoomOfATextureThatWentIsWrittenOnlyAfterImagesQueuedFromIt)
{
    const struct {
        const char* name;
        int width, height;
        // Another copy keeps the page from emptying: the same cell is taken.
        bool another;
    } kLaters[] = {
        {"SameSize", 20, 20, false}, {"Larger", 40, 40, false}, {"Smaller", 8, 8, false}, {"SameCell", 20, 20, true}};
    for (const auto& later : kLaters) {
        SCOPED_TRACE(later.name);
        QXTexture* other = later.another ? make(30, 30, 4) : nullptr;
        QXTexture* gone = make(20, 20, 1);
        QXTexture* next = make(later.width, later.height, 2);
        if (other)
            settledPlaceOf(other);
        settle({gone, next});
        const QXTextureAtlas::Place gonePlace = placeOf(gone);
        ASSERT_TRUE(queue(gone));
        drop(gone);
        ASSERT_EQ(device.queuedImages(), 1);
        device.events.clear();
        QXTextureAtlas::Place place;
        EXPECT_FALSE(atlas.find(next, &place));
        EXPECT_EQ(device.events, "") << "neither drawn nor written";
        EXPECT_EQ(device.queuedImages(), 1);
        nextFrame();
        EXPECT_EQ(device.events, "dw") << "the image queued before, then the copy";
        place = placeOf(next);
        EXPECT_EQ(place.page, gonePlace.page);
        EXPECT_EQ(place.u0, gonePlace.u0) << "the room is taken again";
        EXPECT_EQ(place.v0, gonePlace.v0);
        for (QXTexture* texture : std::vector<QXTexture*>(mTextures))
            drop(texture);
    }
}

// A texture whose pixels were let go once the device held them draws from
// itself from then on; the room its copy took is given back, as a page full
// of copies nobody draws from would leave later pictures without room.
TEST_F(TextureAtlasTest, ATextureThatCannotBeCopiedAnyMoreGivesItsRoomBack)
{
    QXTexture* kept = make(30, 30, 1);
    QXTexture* text = make(40, 16, 2);
    QXTexture* later = make(40, 16, 3);
    settle({kept, text, later});
    placeOf(kept);
    const QXTextureAtlas::Place before = placeOf(text);
    text->sourcePixels = nullptr;
    QXTextureAtlas::Place place;
    EXPECT_FALSE(atlas.find(text, &place));
    EXPECT_EQ(text->copy.slot, -1);
    const QXTextureAtlas::Place next = placeOf(later);
    EXPECT_EQ(next.u0, before.u0) << "the room is taken again";
    EXPECT_EQ(next.v0, before.v0);
}

// A page that stays empty for a while is let go, with its device texture;
// a later copy makes a page again.
TEST_F(TextureAtlasTest, APageThatStaysEmptyIsLetGo)
{
    QXTexture* picture = make(8, 8, 1);
    settledPlaceOf(picture);
    ASSERT_EQ(atlas.pageCount(), 1);
    drop(picture);
    for (unsigned frame = 1; frame < QXTextureAtlas::kEmptyFramesBeforeRelease; ++frame)
        nextFrame();
    EXPECT_EQ(atlas.pageCount(), 1) << "kept while it may fill again";
    nextFrame();
    EXPECT_EQ(atlas.pageCount(), 0);
    const QXTextureAtlas::Place place = settledPlaceOf(make(8, 8, 2));
    EXPECT_TRUE(holds(pageOf(place), place, *mPixels.back()));
    EXPECT_EQ(atlas.pageCount(), 1);
}

// After a device reset the pages hold nothing; each copy is made again from
// its texture when next asked for.
TEST_F(TextureAtlasTest, CopiesAreMadeAgainFromTheirTexturesWhenAPageLostItsPixels)
{
    QXTexture* picture = make(9, 9, 1);
    const QXTextureAtlas::Place before = settledPlaceOf(picture);
    const int copies = atlas.copiesMade();
    before.page->releaseGPU();
    const QXTextureAtlas::Place after = placeOf(picture);
    EXPECT_EQ(atlas.copiesMade(), copies + 1);
    EXPECT_EQ(after.u0, before.u0);
    EXPECT_TRUE(holds(pageOf(after), after, *mPixels.back()));
}

// A texture whose pixels the device cannot give draws from itself, and is
// not tried again at every image until an upload brings new pixels.
TEST_F(TextureAtlasTest, ATextureTheDeviceCannotReadIsTriedOncePerUpload)
{
    QXTexture* picture = make(8, 8, 1);
    device.unreadable = picture;
    settle({picture});
    for (int i = 0; i < 3; ++i) {
        device.drawnFrom.clear();
        ASSERT_TRUE(queue(picture));
        device.present();
        EXPECT_EQ(device.drawnFrom, std::vector<QXTexture*>{picture});
    }
    EXPECT_EQ(device.unreadableReads, 1);
    picture->releaseGPU();
    settle({picture});
    ASSERT_TRUE(queue(picture));
    device.present();
    EXPECT_EQ(device.unreadableReads, 2) << "the next upload is tried";
    device.unreadable = nullptr;
    ASSERT_TRUE(queue(picture));
    device.present();
    EXPECT_EQ(device.drawnFrom.back(), picture) << "still the upload that could not be read";
    picture->releaseGPU();
    settle({picture});
    QXTextureAtlas::Place place;
    EXPECT_TRUE(atlas.find(picture, &place)) << "a readable upload is copied";
}

// QX_TEXTURE_COPIES=0 starts a device with copies off, for scripts and
// benchmarks that compare; any other value, or none, leaves them on.
TEST(TextureCopiesSwitch, TheEnvironmentTurnsCopiesOff)
{
    const char* kName = "QX_TEXTURE_COPIES";
    const char* saved = std::getenv(kName);
    const std::string kept = saved ? saved : "";
    const struct {
        const char* value;
        bool on;
    } cases[] = {{nullptr, true}, {"0", false}, {"1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            setenv(kName, c.value, 1);
        else
            unsetenv(kName);
        NullContext device;
        EXPECT_EQ(device.isCopyingTextures(), c.on);
    }
    if (saved)
        setenv(kName, kept.c_str(), 1);
    else
        unsetenv(kName);
}
