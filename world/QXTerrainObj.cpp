/*
 * Reads and writes the block files of a terrain: a magic string and format number, then one record
 * for each chunk of a square block. Reading runs init, then bindTerrain, which checks the records
 * without changing the terrain, then loadStep, which applies one record per call. Check and load
 * share ChunkReader over a Cursor, so both parse by the same rules. Writing runs saveBlocks,
 * stageBlocks and writeByteArray, with blockOverflow as the guard before the first byte. The
 * section order and extents in writeTerrainChunk and ChunkReader have to change together.
 */
#include "world/QXTerrainObj.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/QXAssets.h"
#include "assets/QXStepLoader.h"
#include "core/QXByteArray.h"
#include "core/QXFileWriter.h"
#include "core/QXUtils.h"
#include "world/QXFlower.h"
#include "world/QXScene.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/QXWater.h"

QX_DEFINE_TYPE(QXTerrainObj, QXObject)

namespace {

// Bounds-checked little-endian reads over the file's bytes. The bytes are
// the asset queue's array, which a script may clear or fill again from a
// callback the reader runs (a chunk's OBJ_INITED, a texture arriving at
// once): every read looks at the array's present buffer and length, so a
// changed array ends the read rather than leading it past the buffer.
class Cursor {
public:
    Cursor(const QXByteArray& bytes, uint32_t at) : mBytes(bytes), mAt(at) {}

    bool skip(uint64_t n)
    {
        // Compared in 64 bits before mAt moves, so a huge n cannot wrap the position.
        if (n > static_cast<uint64_t>(left()))
            return false;
        mAt += static_cast<uint32_t>(n);
        return true;
    }
    template <class T>
    bool read(T& out)
    {
        const uint8_t* data = mBytes.data();
        // A failed read leaves both out and the position as they were, so callers see their own
        // initial value.
        if (!data || sizeof(T) > static_cast<std::size_t>(left()))
            return false;
        // Fields follow one another without padding, so a value may start at an unaligned address;
        // memcpy copes with that where a pointer cast would not.
        std::memcpy(&out, data + mAt, sizeof(T));
        mAt += static_cast<uint32_t>(sizeof(T));
        return true;
    }
    uint32_t left() const
    {
        const uint32_t length = mBytes.getLength();
        // If the array has shrunk below the position this gives 0 instead of wrapping to a huge
        // count.
        return mAt < length ? length - mAt : 0;
    }
    uint32_t at() const { return mAt; }

private:
    // A reference, not a copy: the array must outlive the cursor.
    const QXByteArray& mBytes;
    uint32_t mAt;
};

struct Range {
    int width;
    int height;
};

// The vertices a chunk's grid section covers (the height section one more
// column or row at the far side of a block that is not the terrain's last).
Range sectionRange(const QXTerrain& t, int k, bool height)
{
    const int E = t.getExportSize();
    const int tile = t.getTile();
    const int cc = k % t.getCol();
    const int cr = k / t.getCol();
    // With tile 8, export size 4 and 10 chunk columns, column 2 covers 8 vertices, column 3 covers
    // 9 (10 for heights) and column 9 covers 9. The last-chunk test comes first because a chunk
    // that also ends a block has no vertex beyond its border, and tile + 2 would index past the
    // row.
    auto extent = [&](int c, int count) {
        if (c == count - 1)
            return tile + 1;
        if (c % E == E - 1)
            return height ? tile + 2 : tile + 1;
        return tile;
    };
    return {extent(cc, t.getCol()), extent(cr, t.getRow())};
}

// Turns column j and row i of chunk k into a grid index; j and i may run past the tile into the
// neighbours' vertices. With tile 8, 4 chunk columns and a grid 33 wide, chunk 5 at j 2, i 3 gives
// 10 + 11 * 33 = 373.
std::size_t gridIndex(const QXTerrain& t, int k, int j, int i)
{
    const int cc = k % t.getCol();
    const int cr = k / t.getCol();
    return static_cast<std::size_t>(cc * t.getTile() + j) +
           static_cast<std::size_t>(cr * t.getTile() + i) * static_cast<std::size_t>(t.gridWidth());
}

// One pass over a chunk record: with apply false only checks it; with apply
// true (after a successful check) also writes it into the terrain.
class ChunkReader {
public:
    ChunkReader(Cursor& cursor, QXTerrain& terrain, int k, uint16_t format, bool apply)
        : c(cursor), t(terrain), mK(k), mFormat(format), mApply(apply)
    {
    }
    // The reader owns the raw shapes in mShapes, so a copy would delete them twice.
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;
    // Adds what the record's waters and flower shapes will cost to *bytes.
    void countShapes(uint64_t* bytes) { mShapeBytes = bytes; }
    // Shapes of a record that failed half way were never listed.
    ~ChunkReader()
    {
        for (Pending& pending : mShapes)
            delete pending.shape;
    }

    // Reads the sections in file order. The lamp format puts lamps, colours and alpha before the
    // heights; other formats have no lamp section and put heights and ground first. A failure
    // while applying leaves the earlier sections written, which is why a full check has to come
    // first.
    bool run()
    {
        if (!textures())
            return false;
        if (mFormat == QXTerrainObj::kFormatWithLamps) {
            if (!lampSection() || !wordSection(t.mColorVals) || !wordSection(t.mAlphaData) || !heightSection() ||
                !groundSection())
                return false;
            bakeCells();
        } else {
            if (!heightSection() || !groundSection())
                return false;
            bakeCells();
            if (!wordSection(t.mColorVals) || !wordSection(t.mAlphaData))
                return false;
        }
        if (!waters() || !flowers())
            return false;
        placeShapes();
        return true;
    }

private:
    // The file holds the vertices' lamp light but not the scene's lamp-light
    // cells: once the chunk's ground is known, the scene recomputes the cells
    // over it (only for a scene with lamps, whose cells are sized).
    void bakeCells()
    {
        if (!mApply || t.mLampCells.empty())
            return;
        if (QXScene* scene = t.getScene())
            scene->bakeLampCells(mK);
    }

    // Waters and flowers are stored without light: the scene's lamps are
    // baked into each one as it is built.
    void bakeShape(QXShape* shape)
    {
        if (QXScene* scene = t.getScene())
            scene->bakeShapeVertices(shape);
    }

    // -1 marks a texture missing from the list when the file was written
    // (older writers did that); it reads as an empty url.
    bool textureUrl(int16_t index, std::string& url) const
    {
        if (index == -1) {
            url.clear();
            return true;
        }
        // Records hold only positions in the terrain's texture list, so that list must be filled
        // before the check runs.
        if (index < 0 || index >= static_cast<int>(t.mTextures.size()))
            return false;
        url = t.mTextures[static_cast<std::size_t>(index)];
        return true;
    }

    bool textures()
    {
        int32_t n = 0;
        if (!c.read(n) || n < 0 || n > QXTerrain::MAX_TEXTURE_CNT)
            return false;
        // Gathered aside first, so a bad index leaves the chunk's own list untouched.
        std::vector<std::string> files;
        for (int32_t i = 0; i < n; ++i) {
            int16_t index = 0;
            std::string url;
            if (!c.read(index) || !textureUrl(index, url))
                return false;
            files.push_back(url);
        }
        if (mApply) {
            QXTerrainChunk* chunk = t.getChunk(mK);
            // Added after whatever the chunk already lists, then cut to the limit.
            for (std::string& f : files)
                chunk->mTextureFiles.push_back(f);
            if (chunk->mTextureFiles.size() > static_cast<std::size_t>(QXTerrain::MAX_TEXTURE_CNT))
                chunk->mTextureFiles.resize(QXTerrain::MAX_TEXTURE_CNT);
        }
        return true;
    }

    // Reads a section that holds either one value for the whole range or one per vertex; a value
    // is perValue numbers of type T. Without mApply the bytes are still consumed, so the cursor
    // ends at the next section either way.
    template <class T, class Set>
    bool values(bool perVertex, bool height, int perValue, Set set)
    {
        const Range r = sectionRange(t, mK, height);
        const uint64_t count = perVertex ? static_cast<uint64_t>(r.width) * static_cast<uint64_t>(r.height) : 1u;
        // Tests the whole section at once, before its first value is read. Per-vertex lamps on a
        // chunk of 8 by 8 vertices need 64 * 4 * 3 = 768 bytes; a single lamp value needs 12.
        if (count * sizeof(T) * static_cast<uint64_t>(perValue) > c.left())
            return false;
        std::vector<T> single(static_cast<std::size_t>(perValue));
        if (!perVertex)
            for (T& v : single)
                c.read(v);
        for (int i = 0; i < r.height; ++i) {
            for (int j = 0; j < r.width; ++j) {
                // Starts as the shared value and is overwritten when the section is stored per
                // vertex.
                std::vector<T> v = single;
                if (perVertex)
                    for (T& x : v)
                        c.read(x);
                if (mApply)
                    set(gridIndex(t, mK, j, i), v);
            }
        }
        return true;
    }

    bool heightSection()
    {
        uint8_t f = 0;
        if (!c.read(f))
            return false;
        // Uses the wider height range, so a chunk at a block's far side also writes heights of
        // vertices that belong to the next block.
        return values<float>(f != 0, true, 1,
                             [&](std::size_t g, const std::vector<float>& v) { t.mHeightVals[g] = v[0]; });
    }

    bool groundSection()
    {
        uint8_t f = 0;
        if (!c.read(f))
            return false;
        if (f == 0) {
            // Ground equal to the drawn heights (over the other sections'
            // range, the one the ground belongs to).
            const Range r = sectionRange(t, mK, false);
            // Copies heights written a moment ago, so heightSection must run before this in both
            // formats.
            if (mApply)
                for (int i = 0; i < r.height; ++i)
                    for (int j = 0; j < r.width; ++j) {
                        const std::size_t g = gridIndex(t, mK, j, i);
                        t.mGroundVals[g] = t.mHeightVals[g];
                    }
            return true;
        }
        uint8_t g = 0;
        if (!c.read(g))
            return false;
        // A second flag follows only when the ground differs from the heights; it picks one ground
        // value or one per vertex.
        return values<float>(g != 0, false, 1,
                             [&](std::size_t i, const std::vector<float>& v) { t.mGroundVals[i] = v[0]; });
    }

    bool lampSection()
    {
        uint8_t f = 0;
        if (!c.read(f))
            return false;
        // The file holds three floats a lamp value; the fourth component is set to 1.
        return values<float>(f != 0, false, 3, [&](std::size_t g, const std::vector<float>& v) {
            t.mLampLights[g] = QXColor{v[0], v[1], v[2], 1.0f};
        });
    }

    // Shared by the colour and alpha grids, whose sections have the same layout.
    bool wordSection(std::vector<uint32_t>& grid)
    {
        uint8_t f = 0;
        if (!c.read(f))
            return false;
        return values<uint32_t>(f != 0, false, 1,
                                [&](std::size_t g, const std::vector<uint32_t>& v) { grid[g] = v[0]; });
    }

    // Each water is a texture index, level, colour and cell count, then a pair of 32-bit numbers
    // per cell. The quads are not stored; addCell builds them again.
    bool waters()
    {
        int16_t count = 0;
        if (!c.read(count) || count < 0)
            return false;
        for (int w = 0; w < count; ++w) {
            int16_t texture = 0;
            float height = 0.0f;
            uint32_t colour = 0;
            int32_t cells = 0;
            std::string url;
            // Testing the count against the bytes left, at 8 a cell, bounds the loop below by the
            // size of the file.
            if (!c.read(texture) || !textureUrl(texture, url) || !c.read(height) || !c.read(colour) || !c.read(cells) ||
                cells < 0 || static_cast<uint64_t>(cells) * 8u > c.left())
                return false;
            // A water draws no more quads than its 16-bit indices reach.
            if (mShapeBytes)
                *mShapeBytes += QXTerrainObj::kWaterBytes +
                                std::min<uint64_t>(static_cast<uint64_t>(cells), QXShape::kMaxVertices / 4) *
                                    QXTerrainObj::kQuadBytes;
            QXWater* water = nullptr;
            if (mApply) {
                // Created only when applying, with the level and colour set before addCell builds
                // the cells.
                water = QXWater::createObj();
                water->mHeight = height;
                water->setColor(static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                                static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                                static_cast<float>(colour & 0xFF) / 255.0f, water->color.a);
                water->mChunkIndex = mK;
            }
            for (int32_t i = 0; i < cells; ++i) {
                int32_t column = 0, row = 0;
                c.read(column);
                c.read(row);
                // Cells run from 0 to 7 each way, and -1 is used for the single quad over the
                // whole chunk.
                if (column < -1 || column > 7 || row < -1 || row > 7) {
                    // This water is not in mShapes yet, so the destructor would miss it. During
                    // the check the pointer is null and delete does nothing.
                    delete water;
                    return false;
                }
                if (water)
                    water->addCell(&t, mK, column, row);
            }
            if (water)
                mShapes.push_back({water, url});
        }
        return true;
    }

    // Each flower is five floats: x, y, z, size and angle, 20 bytes in all. The check reads them
    // too, to carry the cursor past them.
    bool flowers()
    {
        int16_t count = 0;
        if (!c.read(count) || count < 0)
            return false;
        for (int s = 0; s < count; ++s) {
            int16_t texture = 0;
            int32_t n = 0;
            std::string url;
            if (!c.read(texture) || !textureUrl(texture, url) || !c.read(n) || n < 0 ||
                static_cast<uint64_t>(n) * 20u > c.left())
                return false;
            // A shape keeps no more than kMaxFlowers of the flowers listed.
            if (mShapeBytes)
                *mShapeBytes +=
                    QXTerrainObj::kShapeBytes +
                    std::min<uint64_t>(static_cast<uint64_t>(n), QXFlower::kMaxFlowers) * QXTerrainObj::kQuadBytes;
            QXFlower* shape = nullptr;
            if (mApply) {
                shape = QXFlower::createObj();
                shape->mChunkIndex = mK;
                const int extent = t.getTile() * t.getTileSize();
                // The shape's position is not in the file; it is the corner of its chunk, where
                // increaseFlower places new shapes.
                shape->setPositionX(static_cast<float>((mK % t.getCol()) * extent));
                shape->setPositionY(static_cast<float>((mK / t.getCol()) * extent));
            }
            for (int32_t i = 0; i < n; ++i) {
                float v[5] = {};
                for (float& x : v)
                    c.read(x);
                if (!shape)
                    continue;
                shape->drawFlower(QXVector3(v[0], v[1], v[2]), v[3], v[4]);
                // Grows the box as the flower brush does: size 4 at (10, 10, 0) spans 8 to 12 in x
                // and y and 0 to 4 in z.
                const float h = v[3] / 2.0f;
                shape->axisBox.mergePos(v[0] - h, v[1] - h, v[2]);
                shape->axisBox.mergePos(v[0] + h, v[1] + h, v[2] + v[3]);
            }
            if (shape)
                mShapes.push_back({shape, url});
        }
        return true;
    }

    // The shapes of the record, listed once the whole record is read: a
    // texture already in the asset queue arrives at once and runs the
    // scripts waiting for it, which may change the bytes being read or
    // release the terrain. A shape is listed before its texture is asked
    // for, so that the terrain frees it whatever those scripts do.
    void placeShapes()
    {
        // After the swap the destructor no longer frees these shapes; each is either deleted below
        // or handed to the terrain.
        std::vector<Pending> shapes;
        shapes.swap(mShapes);
        QXWeakRef<QXTerrain> alive(&t);
        for (Pending& pending : shapes) {
            if (!alive) {
                delete pending.shape;
                continue;
            }
            bakeShape(pending.shape);
            // mShapes receives only waters and flowers, so what is not a water can be cast to a
            // flower without a test.
            if (auto* water = dynamic_cast<QXWater*>(pending.shape))
                t.addWater(water);
            else
                t.addFlower(static_cast<QXFlower*>(pending.shape));
        }
        for (Pending& pending : shapes) {
            QXWeakRef<QXShapeImage> shape(pending.shape);
            if (alive && shape)
                shape->setTexture(pending.url);
        }
    }

    // A built shape and the texture url it will ask for once it is listed.
    struct Pending {
        QXShapeImage* shape;
        std::string url;
    };
    // Owned by the reader until placeShapes takes them over.
    std::vector<Pending> mShapes;

    Cursor& c;
    QXTerrain& t;
    int mK;
    uint16_t mFormat;
    bool mApply;
    // Null unless countShapes was called. The caller's total runs on across the records of a
    // block.
    uint64_t* mShapeBytes = nullptr;
};

// Parses "<row>_<col>" of a block file name; both plain decimal numbers.
bool blockPlace(const std::string& url, int& row, int& col)
{
    // Cuts the folder and the extension: "maps/3_12.terrain" leaves "3_12", row 3 and column 12.
    std::string name = url.substr(url.find_last_of('/') == std::string::npos ? 0 : url.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name = name.substr(0, dot);
    const std::size_t bar = name.find('_');
    if (bar == std::string::npos)
        return false;
    auto number = [](const std::string& text, int& out) {
        // At most six digits, so std::stoi below cannot overflow and throw.
        if (text.empty() || text.size() > 6)
            return false;
        for (char ch : text)
            if (ch < '0' || ch > '9')
                return false;
        out = std::stoi(text);
        return true;
    };
    // A second underscore ends the column, so "3_12_x" reads the same as "3_12".
    const std::size_t end = name.find('_', bar + 1);
    return number(name.substr(0, bar), row) &&
           number(name.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1), col);
}

// Writes what wordSection reads: flag 0 and one word when the range is uniform, else flag 1 and
// the words row by row. For 8 by 8 vertices that is 5 bytes against 257. Words are compared
// exactly, unlike the float sections.
void writeWordSection(QXByteArray& out, const QXTerrain& t, int k, const std::vector<uint32_t>& grid)
{
    const Range r = sectionRange(t, k, false);
    const uint32_t first = grid[gridIndex(t, k, 0, 0)];
    bool same = true;
    for (int i = 0; i < r.height && same; ++i)
        for (int j = 0; j < r.width && same; ++j)
            same = grid[gridIndex(t, k, j, i)] == first;
    out.writeByte(same ? 0 : 1);
    if (same) {
        out.writeUnsignedInt(first);
        return;
    }
    for (int i = 0; i < r.height; ++i)
        for (int j = 0; j < r.width; ++j)
            out.writeUnsignedInt(grid[gridIndex(t, k, j, i)]);
}

// blockOverflow has already refused a block whose textures would pass 32768, so the index fits in
// 16 bits.
int16_t textureIndex(QXTerrain& t, const std::string& url)
{
    // A texture missing from the list joins it, so every index written
    // names a texture of the terrain.
    return static_cast<int16_t>(t.useTexture(url));
}

// Writes one record in the order ChunkReader::run reads for the lamp format. A chunk that does not
// exist gets an empty texture list, but its grid sections are still written.
void writeTerrainChunk(QXByteArray& out, QXTerrain& t, int k)
{
    QXTerrainChunk* chunk = t.getChunk(k);
    const std::vector<std::string> files = chunk ? chunk->mTextureFiles : std::vector<std::string>();
    out.writeInt(static_cast<int32_t>(files.size()));
    for (const std::string& f : files)
        out.writeShort(textureIndex(t, f));

    const Range r = sectionRange(t, k, false);
    const QXColor& l0 = t.mLampLights[gridIndex(t, k, 0, 0)];
    // Lamps within 0.001 of the first vertex count as equal, and then only that first value is
    // kept for the whole range.
    bool sameLamp = true;
    for (int i = 0; i < r.height && sameLamp; ++i)
        for (int j = 0; j < r.width && sameLamp; ++j) {
            const QXColor& l = t.mLampLights[gridIndex(t, k, j, i)];
            sameLamp =
                std::fabs(l.r - l0.r) <= 0.001f && std::fabs(l.g - l0.g) <= 0.001f && std::fabs(l.b - l0.b) <= 0.001f;
        }
    out.writeByte(sameLamp ? 0 : 1);
    // A uniform section runs both loops once, at vertex (0, 0), which is the value the others were
    // compared with.
    for (int i = 0; i < (sameLamp ? 1 : r.height); ++i)
        for (int j = 0; j < (sameLamp ? 1 : r.width); ++j) {
            const QXColor& l = t.mLampLights[gridIndex(t, k, j, i)];
            out.writeFloat(l.r);
            out.writeFloat(l.g);
            out.writeFloat(l.b);
        }
    writeWordSection(out, t, k, t.mColorVals);
    writeWordSection(out, t, k, t.mAlphaData);

    // The height range can be one vertex wider than r, matching the range heightSection reads.
    const Range hr = sectionRange(t, k, true);
    const float h0 = t.mHeightVals[gridIndex(t, k, 0, 0)];
    bool flat = true;
    for (int i = 0; i < hr.height && flat; ++i)
        for (int j = 0; j < hr.width && flat; ++j)
            flat = std::fabs(t.mHeightVals[gridIndex(t, k, j, i)] - h0) <= 0.001f;
    out.writeByte(flat ? 0 : 1);
    for (int i = 0; i < (flat ? 1 : hr.height); ++i)
        for (int j = 0; j < (flat ? 1 : hr.width); ++j)
            out.writeFloat(t.mHeightVals[gridIndex(t, k, j, i)]);

    // Three outcomes: ground equal to the heights writes the single byte 0; a flat ground writes
    // 1, 0 and one float; otherwise 1, 1 and a float per vertex.
    bool groundIsHeight = true;
    const float g0 = t.mGroundVals[gridIndex(t, k, 0, 0)];
    bool groundFlat = true;
    for (int i = 0; i < r.height; ++i)
        for (int j = 0; j < r.width; ++j) {
            const std::size_t g = gridIndex(t, k, j, i);
            // Compared over r, not the wider height range, because that is the range groundSection
            // fills from the heights.
            groundIsHeight = groundIsHeight && std::fabs(t.mGroundVals[g] - t.mHeightVals[g]) <= 0.001f;
            groundFlat = groundFlat && std::fabs(t.mGroundVals[g] - g0) <= 0.001f;
        }
    if (groundIsHeight) {
        out.writeByte(0);
    } else {
        out.writeByte(1);
        out.writeByte(groundFlat ? 0 : 1);
        for (int i = 0; i < (groundFlat ? 1 : r.height); ++i)
            for (int j = 0; j < (groundFlat ? 1 : r.width); ++j)
                out.writeFloat(t.mGroundVals[gridIndex(t, k, j, i)]);
    }

    // The count precedes the waters in the file, so they are counted in a pass of their own.
    // blockOverflow keeps the count within 16 bits.
    int16_t waters = 0;
    for (QXWater* w : t.mWaters)
        waters = static_cast<int16_t>(waters + (w->mChunkIndex == k ? 1 : 0));
    out.writeShort(waters);
    for (QXWater* w : t.mWaters) {
        if (w->mChunkIndex != k)
            continue;
        out.writeShort(textureIndex(t, w->getTextureUrl()));
        out.writeFloat(w->mHeight);
        auto byte = [](float v) {
            // Rounds to the nearest byte and clamps: 0.5 gives 128, and a colour read as 100 / 255
            // is written as 100 again.
            const float scaled = v * 255.0f + 0.5f;
            return scaled <= 0.0f ? 0u : (scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled));
        };
        // Only red, green and blue are stored; on reading, the new water keeps the alpha it was
        // created with.
        out.writeUnsignedInt(byte(w->color.r) << 16 | byte(w->color.g) << 8 | byte(w->color.b));
        out.writeInt(static_cast<int32_t>(w->mCells.size()));
        for (const QXWater::Cell& cell : w->mCells) {
            out.writeInt(cell.column);
            out.writeInt(cell.row);
        }
    }

    int16_t shapes = 0;
    for (QXFlower* f : t.mFlowers)
        shapes = static_cast<int16_t>(shapes + (f->mChunkIndex == k ? 1 : 0));
    out.writeShort(shapes);
    for (QXFlower* f : t.mFlowers) {
        if (f->mChunkIndex != k)
            continue;
        out.writeShort(textureIndex(t, f->getTextureUrl()));
        out.writeInt(static_cast<int32_t>(f->items().size()));
        // Positions are relative to the shape, which the reader puts back at the chunk's corner.
        for (const QXFlower::Item& item : f->items()) {
            out.writeFloat(item.x);
            out.writeFloat(item.y);
            out.writeFloat(item.z);
            out.writeFloat(item.size);
            out.writeFloat(item.angle);
        }
    }
}

// The file names chunks, texture list entries and the waters and flower
// shapes of a chunk by 16-bit numbers: the reason the chunks of a block at
// (blockRow, blockCol) cannot be written, or "" when they can.
std::string blockOverflow(const QXTerrain& t, int blockRow, int blockCol)
{
    constexpr int kMaxShort = 32767;
    const int E = t.getExportSize();
    // Indices start at 0, so 32768 chunks still fit a signed 16-bit number.
    if (t.chunkCount() > kMaxShort + 1)
        return std::to_string(t.chunkCount()) + " chunks";
    // The range test comes first, so a shape with a chunk index outside the terrain is not counted
    // in a block.
    auto inBlock = [&](int k) {
        return k >= 0 && k < t.chunkCount() && (k % t.getCol()) / E == blockCol && (k / t.getCol()) / E == blockRow;
    };
    // Texture urls join the list while the block is written.
    std::vector<std::string> fresh;
    // Counts each url once, and only if the terrain does not list it yet, since only those make
    // the list grow.
    auto use = [&](const std::string& url) {
        if (t.getTextureIndex(url) < 0 && std::find(fresh.begin(), fresh.end(), url) == fresh.end())
            fresh.push_back(url);
    };
    std::vector<int> waters, shapes;
    auto count = [&](std::vector<int>& counts, int k) {
        // One counter per place in the block: with E 4, the chunk at column 5, row 2 uses 1 + 2 *
        // 4 = 9.
        const std::size_t at = static_cast<std::size_t>(k % t.getCol() % E + (k / t.getCol()) % E * E);
        if (counts.size() <= at)
            counts.resize(at + 1, 0);
        return ++counts[at];
    };
    for (int a = 0; a < E; ++a)
        for (int b = 0; b < E; ++b) {
            const int cc = b + blockCol * E, cr = a + blockRow * E;
            if (cc >= t.getCol() || cr >= t.getRow())
                continue;
            if (const QXTerrainChunk* chunk = t.getChunk(cc + cr * t.getCol()))
                for (const std::string& f : chunk->mTextureFiles)
                    use(f);
        }
    for (const QXWater* w : t.mWaters)
        if (inBlock(w->mChunkIndex)) {
            use(w->getTextureUrl());
            if (count(waters, w->mChunkIndex) > kMaxShort)
                return "more than " + std::to_string(kMaxShort) + " waters on chunk " + std::to_string(w->mChunkIndex);
        }
    for (const QXFlower* f : t.mFlowers)
        if (inBlock(f->mChunkIndex)) {
            use(f->getTextureUrl());
            if (count(shapes, f->mChunkIndex) > kMaxShort)
                return "more than " + std::to_string(kMaxShort) + " flower shapes on chunk " +
                       std::to_string(f->mChunkIndex);
        }
    // List and newcomers together must stay within indices 0 to 32767.
    if (t.mTextures.size() + fresh.size() > static_cast<std::size_t>(kMaxShort) + 1)
        return std::to_string(t.mTextures.size() + fresh.size()) + " textures";
    return std::string();
}

}  // namespace

// The step loader was given a bare pointer in init, so it has to forget the block before the
// memory goes.
QXTerrainObj::~QXTerrainObj()
{
    if (QXStepLoader::instance)
        QXStepLoader::instance->removeStep(this);
}

// Takes the header only and leaves the records for bindTerrain to check. The block's place comes
// from the file name, as the header does not carry it.
bool QXTerrainObj::init(const std::shared_ptr<QXByteArray>& bytes, const std::string& url)
{
    mUrl = url;
    if (!bytes)
        return false;
    bytes->setPosition(0);
    mMagic = bytes->readString();
    if (bytes->bytesAvailable() < 2)
        return false;
    mFormat = bytes->readUnsignedShort();
    if ((mMagic != "TERRAIN_FILE" && mMagic != "TERR_FILE") || mFormat < 256)
        return false;
    if (!blockPlace(url, mBlockRow, mBlockCol))
        return false;
    // The records start right after the header; loadStep moves this position on as it applies
    // them.
    mRecordsAt = bytes->getPosition();
    mChunksRead = 0;
    mBytes = bytes;
    // Registered last, so a refused header never reaches the loader. Until a terrain is bound,
    // loadStep returns false.
    if (QXStepLoader::instance)
        QXStepLoader::instance->addStep(this);
    return true;
}

// How many chunks this block holds in the terrain: 0 without an export size, -1 when the block
// lies outside. Callers treat both as nothing to read or write.
int QXTerrainObj::chunksIn(const QXTerrain& terrain) const
{
    const int E = terrain.getExportSize();
    if (E <= 0)
        return 0;
    const int blockRows = (terrain.getRow() + E - 1) / E;
    const int blockCols = (terrain.getCol() + E - 1) / E;
    if (mBlockRow >= blockRows || mBlockCol >= blockCols)
        return -1;
    // A block is full unless it is the last and the terrain does not divide evenly. With 10 by 10
    // chunks and E 4 there are 3 block rows, and block (2, 0) holds 2 * 4 = 8 chunks.
    const int rows = (terrain.getRow() % E == 0 || blockRows - 1 > mBlockRow) ? E : terrain.getRow() % E;
    const int cols = (terrain.getCol() % E == 0 || blockCols - 1 > mBlockCol) ? E : terrain.getCol() % E;
    return rows * cols;
}

// Dry run over the number of records the block must hold, without building a shape. It passes only
// if each one parses and names a chunk of this block.
bool QXTerrainObj::checkRecords(const QXTerrain& terrain) const
{
    if (!mBytes || terrain.chunkCount() <= 0 || terrain.getTile() <= 0)
        return false;
    const int count = chunksIn(terrain);
    if (count <= 0)
        return false;
    const int E = terrain.getExportSize();
    Cursor cursor(*mBytes, mRecordsAt);
    // The check only reads; the terrain is not changed.
    QXTerrain& t = const_cast<QXTerrain&>(terrain);
    // Estimated from the counts in the file, so the limit acts before memory is spent on shapes.
    uint64_t shapeBytes = 0;
    for (int n = 0; n < count; ++n) {
        int16_t k = 0;
        if (!cursor.read(k) || k < 0 || k >= terrain.chunkCount())
            return false;
        const int cc = k % terrain.getCol();
        const int cr = k / terrain.getCol();
        if (cc / E != mBlockCol || cr / E != mBlockRow)
            return false;
        ChunkReader reader(cursor, t, k, mFormat, false);
        reader.countShapes(&shapeBytes);
        if (!reader.run())
            return false;
        if (shapeBytes > kMaxShapeBytes) {
            std::printf("TERRAIN_ERROR: %s: its waters and flower shapes would take more than %llu bytes; not read\n",
                        mUrl.c_str(), static_cast<unsigned long long>(kMaxShapeBytes));
            return false;
        }
    }
    return true;
}

// Must succeed before loadStep does anything. A refusal sets mRefused, which loadStep tests, and
// takes the block out of the step loader.
bool QXTerrainObj::bindTerrain(QXTerrain* terrain)
{
    if (!terrain || !checkRecords(*terrain)) {
        mRefused = true;
        mTerrain = nullptr;
        mChunkCount = 0;
        if (QXStepLoader::instance)
            QXStepLoader::instance->removeStep(this);
        return false;
    }
    mChunkCount = chunksIn(*terrain);
    mTerrain = terrain;
    return true;
}

// Applies one record per call and returns true when a step was done or the block is complete. A
// block of 16 chunks takes 17 calls, the last of which only finishes it. False means no usable
// terrain or bytes, or a record that could not be completed.
bool QXTerrainObj::loadStep()
{
    QXTerrain* terrain = mTerrain.get();
    if (!terrain || mRefused || !mBytes)
        return false;
    if (mLoaded)
        return true;
    if (mChunksRead < mChunkCount) {
        // A new cursor each step, starting where the previous record ended.
        Cursor cursor(*mBytes, mRecordsAt);
        int16_t k = 0;
        // Checked when bound; the reads cannot fail here.
        if (!cursor.read(k) || k < 0 || k >= terrain->chunkCount())
            return false;
        // A texture arriving at once and the chunk's OBJ_INITED reach
        // scripts, which may release the terrain and this block: the count
        // keeps the asset queue from freeing the block before the step ends
        // (it frees a released one at its next sweep), and a terrain that
        // went is not read into any further.
        retain();
        QXWeakRef<QXTerrain> alive(terrain);
        ChunkReader reader(cursor, *terrain, k, mFormat, true);
        bool read = reader.run();
        if (read) {
            // Moved only after a complete record, so position and count always agree.
            mRecordsAt = cursor.at();
            mChunksRead += 1;
            read = alive.get() != nullptr;
            // The chunk is handed over after its record is in the grids, and only if the terrain
            // outlived the scripts run meanwhile.
            if (read)
                terrain->addChunk(terrain->getChunk(k));
        }
        // The last step that touches this object; the result returned is a local value.
        release();
        return read;
    }
    // The records are applied by now, so the bytes are dropped except in the editor.
    if (!QXAssets::FOR_EDITOR)
        mBytes->clear();
    mLoaded = true;
    return true;
}

// Prepares a block for writing without init. The format with lamps is set whatever format the
// terrain was read from, because that is the layout writeTerrainChunk produces.
void QXTerrainObj::setBlock(int blockRow, int blockCol, QXTerrain* terrain)
{
    mBlockRow = blockRow;
    mBlockCol = blockCol;
    mTerrain = terrain;
    mMagic = "TERRAIN_FILE";
    mFormat = kFormatWithLamps;
}

bool QXTerrainObj::writeByteArray(QXByteArray& out)
{
    QXTerrain* terrain = mTerrain.get();
    // A block outside the terrain holds no chunk: nothing to write.
    if (!terrain || terrain->getExportSize() <= 0 || terrain->chunkCount() <= 0 || chunksIn(*terrain) <= 0)
        return false;
    // Asked before the first byte, so a refused block leaves the buffer as it was.
    const std::string overflow = blockOverflow(*terrain, mBlockRow, mBlockCol);
    if (!overflow.empty()) {
        std::printf("TERRAIN_ERROR: block %d_%d cannot be written: %s, beyond what the file can number\n", mBlockRow,
                    mBlockCol, overflow.c_str());
        std::fflush(stdout);
        return false;
    }
    // Starts over in a buffer that may hold an earlier, longer block. Callers must take
    // getPosition() bytes, not the array's length.
    out.setPosition(0);
    out.writeString(mMagic);
    out.writeShort(mFormat);
    const int E = terrain->getExportSize();
    // Runs from the far corner back to the first chunk. Each record carries its chunk index, so
    // the reader does not depend on this order.
    for (int a = E - 1; a >= 0; --a) {
        for (int b = E - 1; b >= 0; --b) {
            const int cc = b + mBlockCol * E;
            const int cr = a + mBlockRow * E;
            // Blocks at the terrain's far edges can be partly empty; the chunks skipped here are
            // those chunksIn leaves out.
            if (cc >= terrain->getCol() || cr >= terrain->getRow())
                continue;
            const int k = cc + terrain->getCol() * cr;
            out.writeShort(k);
            writeTerrainChunk(out, *terrain, k);
        }
    }
    return true;
}

bool QXTerrainObj::saveBlocks(QXTerrain* terrain, const std::string& folder)
{
    // All blocks land or none: a half-written folder would mix two terrains.
    QXFileWriter set;
    // The commit is reached only when each block has been staged.
    if (stageBlocks(terrain, folder, set) && set.commit())
        return true;
    // Empty when the failure was not the writer's, such as an overflow writeByteArray has already
    // printed.
    if (!set.error().empty())
        std::printf("IO_ERROR: %s\n", set.error().c_str());
    return false;
}

bool QXTerrainObj::stageBlocks(QXTerrain* terrain, const std::string& folder, QXFileWriter& set)
{
    if (!terrain || terrain->getExportSize() <= 0)
        return false;
    const int E = terrain->getExportSize();
    // Rounded up, so a partial block at the edge gets a file: 10 rows with E 4 give 3.
    const int blockRows = (terrain->getRow() + E - 1) / E;
    const int blockCols = (terrain->getCol() + E - 1) / E;
    // One growing buffer for all blocks: a block takes what it needs.
    QXByteArray buffer;
    for (int i = 0; i < blockRows; ++i) {
        for (int j = 0; j < blockCols; ++j) {
            QXTerrainObj block;
            block.setBlock(i, j, terrain);
            if (!block.writeByteArray(buffer))
                return false;
            // The folder is used as a plain prefix and must end with its separator. The name is
            // the "<row>_<col>" form blockPlace parses when the file is read again.
            const std::string path = folder + std::to_string(i) + "_" + std::to_string(j) + ".terrain";
            // stage must be done with the bytes when it returns, as the next block overwrites the
            // buffer.
            if (!set.stage(path, buffer.data(), buffer.getPosition()))
                return false;
        }
    }
    return true;
}
