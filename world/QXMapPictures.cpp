#include "world/QXMapPictures.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/win32/Win32Platform.h"

namespace {

// Marks the picture positions (columns or rows) that drawing `count` target
// pixels of a picture `size` long drawn `drawn` long reads: each target
// samples one position and its two neighbours, clamped to the picture.
std::vector<int32_t> positionsRead(int size, int drawn, int count, std::size_t& kept)
{
    std::vector<int32_t> index(static_cast<std::size_t>(size), -1);
    for (int t = 0; t < count; ++t) {
        const int at = static_cast<int>(static_cast<int64_t>(t) * size / drawn);
        for (int d = -1; d <= 1; ++d)
            index[static_cast<std::size_t>(std::clamp(at + d, 0, size - 1))] = 0;
    }
    kept = 0;
    for (int32_t& slot : index) {
        if (slot == 0)
            slot = static_cast<int32_t>(kept++);
    }
    return index;
}

}  // namespace

int QXMapPictures::drawnSize(int size, float scale)
{
    return static_cast<int>(std::ceil(size * scale));
}

bool QXMapPictures::sample(const std::string& url, bool standing, Sampled& out) const
{
    Win32Platform::PngRows rows;
    if (!Win32Platform::loadPngRows(url.c_str(), rows))
        return false;
    out.width = rows.width;
    out.height = rows.height;
    const int drawnWidth = drawnSize(rows.width, mScaleX);
    const int drawnHeight = drawnSize(rows.height, mScaleY);
    if (drawnWidth <= 0 || drawnHeight <= 0)
        return true;
    // A picture's drawn area starts at or right of the minimap's left edge,
    // so no more of its columns show than the minimap is wide; the same for
    // rows, except that a standing picture may start above the top, and then
    // any of its rows may show.
    std::size_t rowsKept = 0;
    out.mColumnOf = positionsRead(rows.width, drawnWidth, std::min(drawnWidth, mMinimapWidth), out.mColumns);
    out.mRowOf = positionsRead(rows.height, drawnHeight, standing ? drawnHeight : std::min(drawnHeight, mMinimapHeight),
                               rowsKept);
    out.mPixels.resize(out.mColumns * rowsKept * 4);
    unsigned char* to = out.mPixels.data();
    for (int y = 0; y < rows.height; ++y) {
        if (out.mRowOf[static_cast<std::size_t>(y)] < 0)
            continue;
        const unsigned char* from = rows.row(y);
        for (int x = 0; x < rows.width; ++x) {
            if (out.mColumnOf[static_cast<std::size_t>(x)] < 0)
                continue;
            std::copy(from + x * 4, from + x * 4 + 4, to);
            to += 4;
        }
    }
    return true;
}

void QXMapPictures::makeRoom(std::size_t bytes)
{
    while (!mUses.empty() && mHeld + bytes > mKeptBytes) {
        auto oldest = mKept.find(mUses.back());
        mHeld -= oldest->second.picture.heldBytes();
        mKept.erase(oldest);
        mUses.pop_back();
    }
}

const QXMapPictures::Sampled* QXMapPictures::get(const std::string& url, bool standing, bool flag, bool& additive)
{
    auto known = mKnown.find(url);
    if (known == mKnown.end())
        known = mKnown.emplace(url, Known{true, flag}).first;
    additive = known->second.additive;
    if (!known->second.readable)
        return nullptr;
    const std::string key = standing ? "+" + url : url;
    auto kept = mKept.find(key);
    if (kept != mKept.end()) {
        mUses.splice(mUses.begin(), mUses, kept->second.use);
        return &kept->second.picture;
    }
    if (key == mLastKey)
        return &mLast;
    // One picture decoded at a time: the one held from the last call goes
    // before the next is read.
    mLast = Sampled();
    mLastKey.clear();
    Sampled fresh;
    if (!sample(url, standing, fresh)) {
        known->second.readable = false;
        return nullptr;
    }
    const std::size_t bytes = fresh.heldBytes();
    if (bytes > mKeptBytes) {
        mLast = std::move(fresh);
        mLastKey = key;
        return &mLast;
    }
    makeRoom(bytes);
    mUses.push_front(key);
    Kept& entry = mKept[key];
    entry.picture = std::move(fresh);
    entry.use = mUses.begin();
    mHeld += bytes;
    return &entry.picture;
}
