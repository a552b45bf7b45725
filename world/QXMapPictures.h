#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

// The tile and occlusion pictures a minimap is drawn from. A picture may be
// 8,192 pixels a side in a file of a few kilobytes and a map may name
// thousands of them, while the minimap is at most 900 x 600: each file is
// decoded alone and kept only as the pixels the minimap samples from it (a
// few columns and rows at the minimap's scale), and those are kept while
// they fit a budget, the least recently drawn going first. Before, every
// decoded picture was kept whole for the whole save (six of 8,192 x 8,192
// took 1.9 GB).
class QXMapPictures {
public:
    static constexpr std::size_t kKeptBytes = std::size_t(64) << 20;

    // The pixels of one picture that a draw at the minimap's scale reads.
    class Sampled {
    public:
        int width = 0;   // of the picture in its file
        int height = 0;  // likewise
        // The R, G, B, A bytes of the picture's pixel (x, y), which must be
        // one the minimap samples (see sample).
        const unsigned char* pixel(int x, int y) const
        {
            return mPixels.data() + (static_cast<std::size_t>(mRowOf[static_cast<std::size_t>(y)]) * mColumns +
                                     static_cast<std::size_t>(mColumnOf[static_cast<std::size_t>(x)])) *
                                        4;
        }
        std::size_t heldBytes() const
        {
            return mPixels.capacity() + (mColumnOf.capacity() + mRowOf.capacity()) * sizeof(int32_t);
        }

    private:
        friend class QXMapPictures;
        std::vector<int32_t> mColumnOf;  // picture column -> column kept, or -1
        std::vector<int32_t> mRowOf;     // picture row -> row kept, or -1
        std::size_t mColumns = 0;
        std::vector<unsigned char> mPixels;
    };

    // sx and sy scale a picture to the minimap of minimapWidth x
    // minimapHeight.
    QXMapPictures(float sx, float sy, int minimapWidth, int minimapHeight, std::size_t keptBytes = kKeptBytes)
        : mScaleX(sx), mScaleY(sy), mMinimapWidth(minimapWidth), mMinimapHeight(minimapHeight), mKeptBytes(keptBytes)
    {
    }

    // The picture of url, read at its first use (null when it cannot be
    // read); valid until the next call. A picture drawn from a corner at or
    // below the minimap's top (a tile) is sampled on fewer rows than one
    // that may stand above it (an occlusion picture, standing). additive
    // answers the flag of the cell that first named the url.
    const Sampled* get(const std::string& url, bool standing, bool flag, bool& additive);

    // The size a picture of width x height is drawn at on the minimap.
    static int drawnSize(int size, float scale);

    // Bytes the kept pictures hold (what get keeps between calls).
    std::size_t keptBytes() const { return mHeld; }

private:
    struct Known {
        bool readable = true;
        bool additive = false;
    };
    struct Kept {
        Sampled picture;
        std::list<std::string>::iterator use;
    };

    bool sample(const std::string& url, bool standing, Sampled& out) const;
    void makeRoom(std::size_t bytes);

    float mScaleX;
    float mScaleY;
    int mMinimapWidth;
    int mMinimapHeight;
    std::size_t mKeptBytes;
    std::size_t mHeld = 0;
    std::map<std::string, Known> mKnown;
    // By url, and '+' in front for the standing form.
    std::map<std::string, Kept> mKept;
    // Keys of mKept, most recently drawn first.
    std::list<std::string> mUses;
    // A picture too large to keep, held until the next call names another.
    Sampled mLast;
    std::string mLastKey;
};
