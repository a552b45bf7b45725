/*
 * Applies brush strokes to a terrain's grids (heights, colours, blend and shadow bytes) and edits
 * the waters and flowers of the chunk under the brush. The vertex brushes go through walkBrush,
 * which passes each grid index and weight to a lambda editing one array, then has the nearby
 * chunks rebuild their geometry or textures. Water and flower edits skip that walk: they find one
 * chunk from the point, reuse or create a shape for it and hand a new one to the terrain. Vertices
 * are indexed as column + row * gridWidth(), chunks as column + row * getCol().
 */
#include "world/QXTerrainEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "assets/QXAssets.h"
#include "core/QXScheduler.h"
#include "display/QXLayer.h"
#include "world/QXFlower.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/QXWater.h"

namespace {

// Truncation toward zero of a brush coordinate, saturated to the int range.
int cell(float v)
{
    // The negated test also catches NaN, which would pass an ordinary "v <= limit" check and make
    // the cast below undefined.
    if (!(v > -2.0e9f))
        return std::isnan(v) ? 0 : -2000000000;
    if (v > 2.0e9f)
        return 2000000000;
    // Truncation maps 2.9 to 2 but also -0.9 to 0, so a point less than one cell before the grid
    // still counts as cell 0.
    return static_cast<int>(v);
}

// The brushes divide by the tile size and the tile count, so both must be positive. Only the
// height grid is tested for being filled; the colour and alpha grids must be sized along with it.
bool usable(const QXTerrain* terrain)
{
    return terrain && terrain->getTileSize() > 0 && terrain->getTile() > 0 && terrain->chunkCount() > 0 &&
           !terrain->mHeightVals.empty();
}

// Clamps first, then drops the fraction: 254.9 gives 254. With 0.0f as its first argument std::max
// returns 0 for a NaN, so the cast stays defined.
int clampByte(float v)
{
    return static_cast<int>(std::min(255.0f, std::max(0.0f, v)));
}

bool finite(float a, float b = 0.0f, float c = 0.0f, float d = 0.0f)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Stores v unless it is not finite (a sum past the float range).
void store(float& slot, float v)
{
    if (std::isfinite(v))
        slot = v;
}

// The modulo keeps the fraction between 0 and 32767/32768 whatever RAND_MAX is. Equal bounds
// return early without using up a random number.
float randomIn(float lo, float hi)
{
    if (lo == hi)
        return lo;
    return lo + static_cast<float>(std::rand() % 32768) / 32768.0f * (hi - lo);
}

// Where a shape the editor makes is shown: the scene's own layer while
// editing a placed terrain, else the engine-wide layer given.
QXDisplayContainer* editorLayer(const QXTerrain* t, QXDisplayContainer* sceneLayer, QXDisplayContainer* global)
{
    if (QXAssets::FOR_EDITOR && t->getScene())
        return sceneLayer;
    return global;
}

}  // namespace

// The weight is strength at the centre and falls to 0 at the edge. With tile size 10, radius 40
// and strength 2, rg is 4 and a vertex two cells away gets (4 - 2) * 2 / 4 = 1. The visits finish
// before the first chunk is refreshed, so the chunks rebuild from the finished grid.
void QXTerrainEditor::walkBrush(QXTerrain* t, const QXPoint& p, float radius, float strength, bool textures,
                                const Visit& visit)
{
    // An infinite radius or strength would give every vertex a weight of
    // inf / inf; a NaN point would visit vertex 0 with anything at all.
    if (!usable(t) || !finite(p.x, p.y, radius, strength))
        return;
    const float ts = static_cast<float>(t->getTileSize());
    const int W = t->gridWidth();
    const int H = t->gridHeight();
    // Distances are measured from this truncated cell, not from the exact point, so the brush
    // snaps to a grid vertex.
    const int cx = cell(p.x / ts), cy = cell(p.y / ts);
    // The walk never leaves the grid, whatever the radius.
    const int c0 = std::max(cell((p.x - radius) / ts), 0), c1 = std::min(cell((p.x + radius) / ts), W - 1);
    const int r0 = std::max(cell((p.y - radius) / ts), 0), r1 = std::min(cell((p.y + radius) / ts), H - 1);
    const float rg = radius / ts;
    for (int j = r0; j <= r1; ++j) {
        for (int i = c0; i <= c1; ++i) {
            // cell() stops at two billion, which leaves the int subtraction room for the grid
            // index; the squares are taken in double because they would overflow an int.
            const double dxi = static_cast<double>(cy - j), dyi = static_cast<double>(cx - i);
            const float d = static_cast<float>(std::sqrt(dxi * dxi + dyi * dyi));
            // A negative radius is rejected here at each vertex, since d is never below zero.
            if (d > rg)
                continue;
            // Radius 0 leaves just the centre vertex, which takes the full strength instead of 0 /
            // 0.
            float w = rg > 0.0f ? (rg - d) * strength / rg : strength;
            // A huge radius times a huge strength passes the float range on
            // the way; (1 - d / rg) never passes 1.
            if (!std::isfinite(w))
                w = (1.0f - d / rg) * strength;
            visit(static_cast<std::size_t>(i) + static_cast<std::size_t>(W) * static_cast<std::size_t>(j), w);
        }
    }
    const int tile = t->getTile();
    // The range is widened by one vertex each way because a border vertex matters to the chunks on
    // both sides. With tile 8, a brush ending at column 7 gives (7 + 1) / 8 = 1 and so refreshes
    // chunk column 1 too.
    for (int row = std::max((r0 - 1) / tile, 0); row <= std::min((r1 + 1) / tile, t->getRow() - 1); ++row) {
        for (int col = std::max((c0 - 1) / tile, 0); col <= std::min((c1 + 1) / tile, t->getCol() - 1); ++col) {
            const int k = col + row * t->getCol();
            QXTerrainChunk* chunk = t->getChunk(k);
            if (!chunk)
                continue;
            // One walk refreshes either textures or geometry; a brush that needs both has to walk
            // twice, as increaseShadowAlphaData does.
            if (textures)
                chunk->buildTextures(t, k);
            else
                chunk->updateGeometry(t, k);
        }
    }
}

// Strength is the height added at the centre; a negative one lowers the ground.
void QXTerrainEditor::increaseHeightVals(QXTerrain* t, const QXPoint* p, float radius, float strength)
{
    if (!p)
        return;
    walkBrush(t, *p, radius, strength, false,
              [t](std::size_t id, float w) { store(t->mHeightVals[id], t->mHeightVals[id] + w); });
}

// Pulls heights toward a target: the centre vertex's own height with fromCentre, otherwise
// strength itself taken as a height.
void QXTerrainEditor::increaseLevelling(QXTerrain* t, const QXPoint* p, float radius, float strength, bool fromCentre)
{
    // The same tests as in walkBrush, needed earlier here because the grid is read before the walk
    // starts.
    if (!p || !usable(t) || !finite(p->x, p->y, radius, strength))
        return;
    const float ts = static_cast<float>(t->getTileSize());
    const int cx = cell(p->x / ts), cy = cell(p->y / ts);
    // The target may be read from the centre vertex, so the centre has to lie on the grid.
    if (cx < 0 || cy < 0 || cx >= t->gridWidth() || cy >= t->gridHeight())
        return;
    const float target =
        fromCentre ? t->mHeightVals[static_cast<std::size_t>(cx) + static_cast<std::size_t>(cy) * t->gridWidth()]
                   : strength;
    // Walking with strength 1 makes w a pure blend fraction: height 10, target 20 and w 0.25 give
    // 12.5.
    walkBrush(t, *p, radius, 1.0f, false, [t, target](std::size_t id, float w) {
        store(t->mHeightVals[id], (1.0f - w) * t->mHeightVals[id] + w * target);
    });
}

void QXTerrainEditor::increaseColorVal(QXTerrain* t, const QXPoint* p, float radius, float strength, int colour)
{
    if (!p)
        return;
    const uint32_t brush = static_cast<uint32_t>(colour);
    walkBrush(t, *p, radius, strength, false, [t, brush](std::size_t id, float w) {
        const uint32_t old = t->mColorVals[id];
        // The result starts with a full top byte, so the old top byte is not carried over.
        uint32_t out = 0xFF000000u;
        // Red, green and blue sit at shifts 16, 8 and 0. An old 200 under a brush of 100 at w 0.25
        // becomes 175; a weight above 1 overshoots the brush colour and is clamped.
        for (int shift = 16; shift >= 0; shift -= 8) {
            const float o = static_cast<float>((old >> shift) & 0xFF);
            const float b = static_cast<float>((brush >> shift) & 0xFF);
            out |= static_cast<uint32_t>(clampByte(o * (1.0f - w) + b * w)) << shift;
        }
        t->mColorVals[id] = out;
    });
}

void QXTerrainEditor::increaseShadowAlphaData(QXTerrain* t, const QXPoint* p, float radius, float strength)
{
    if (!p)
        return;
    walkBrush(t, *p, radius, strength, false, [t](std::size_t id, float w) {
        const uint32_t word = t->mAlphaData[id];
        const float alpha = static_cast<float>(word >> 24) - w;
        // The shadow is the top byte of the alpha word. A value of 120 with w 30 would be 90 and
        // stops at kMinShadow, 100; a negative strength raises it, up to 255.
        const int a = static_cast<int>(std::min(255.0f, std::max(static_cast<float>(kMinShadow), alpha)));
        t->mAlphaData[id] = (word & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24);
    });
    // The shadow is drawn from the alpha map: the chunks rebuild it too.
    walkBrush(t, *p, radius, 0.0f, true, [](std::size_t, float) {});
}

// Paints one texture into the chunks' blend bytes. Each chunk has its own texture list, so the
// same texture can use a different byte in the neighbouring chunk.
void QXTerrainEditor::increaseBlendAlphaData(QXTerrain* t, const QXPoint* p, float radius, float strength,
                                             const std::string& texture)
{
    if (!p || texture.empty() || !usable(t))
        return;
    const int W = t->gridWidth();
    const int tile = t->getTile();
    walkBrush(t, *p, radius, strength, true, [&](std::size_t id, float w) {
        const int column = static_cast<int>(id % static_cast<std::size_t>(W)) / tile;
        const int row = static_cast<int>(id / static_cast<std::size_t>(W)) / tile;
        // The grid's far border vertices belong to no chunk by this division: with tile 8 and 4
        // chunk columns, vertex column 32 gives column 4.
        if (column >= t->getCol() || row >= t->getRow())
            return;
        QXTerrainChunk* chunk = t->getTerrainChunk(column, row);
        if (!chunk)
            return;
        std::vector<std::string>& files = chunk->mTextureFiles;
        auto found = std::find(files.begin(), files.end(), texture);
        int channel;
        if (found != files.end()) {
            const int k = static_cast<int>(found - files.begin());
            // The first texture is the base under the others and has no blend byte, so painting it
            // changes nothing.
            if (k == 0)
                return;
            channel = k - 1;
        } else {
            if (static_cast<int>(files.size()) >= QXTerrain::MAX_TEXTURE_CNT)
                return;
            // The texture joins the list at the chunk's first visited vertex; later vertices of
            // the stroke find it there.
            files.push_back(texture);
            if (files.size() == 1)
                return;
            channel = static_cast<int>(files.size()) - 2;
        }
        // Texture 1 uses red, 2 green and 3 blue. A further one would give a negative shift, so
        // this relies on MAX_TEXTURE_CNT being at most 4.
        const int shift = 16 - 8 * channel;
        const uint32_t word = t->mAlphaData[id];
        // Painting lowers the byte; 255 means nothing of the texture. From 255, a weight of 5
        // leaves 205.
        const int value = clampByte(static_cast<float>((word >> shift) & 0xFF) - 10.0f * w);
        t->mAlphaData[id] = (word & ~(0xFFu << shift)) | (static_cast<uint32_t>(value) << shift);
    });
}

// Removes one texture from a chunk and moves the blend bytes of the later ones down a place, so
// that bytes and list still match.
void QXTerrainEditor::eraseBlendAlphaData(QXTerrain* t, int k, int layer)
{
    if (!usable(t) || k < 0 || k >= t->chunkCount())
        return;
    QXTerrainChunk* chunk = t->getChunk(k);
    if (!chunk || layer < 0 || layer >= chunk->getTextureSize())
        return;
    chunk->mTextureFiles.erase(chunk->mTextureFiles.begin() + layer);
    const int tile = t->getTile();
    const int col0 = (k % t->getCol()) * tile, row0 = (k / t->getCol()) * tile;
    const std::size_t W = static_cast<std::size_t>(t->gridWidth());
    // Covers the tile by tile vertices the chunk owns, the same ownership increaseBlendAlphaData
    // uses; the far border belongs to the neighbours.
    for (int r = row0; r < row0 + tile; ++r) {
        for (int c = col0; c < col0 + tile; ++c) {
            uint32_t& word = t->mAlphaData[static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * W];
            const uint32_t red = (word >> 16) & 0xFF, green = (word >> 8) & 0xFF, blue = word & 0xFF;
            uint32_t nr = red, ng = green, nb = blue;
            // Removing the base turns texture 1 into the base, which needs no byte, so layers 0
            // and 1 both drop red. From bytes 10, 20, 30, layer 1 leaves 20, 30, 255 and layer 2
            // leaves 10, 30, 255.
            if (layer <= 1) {
                nr = green;
                ng = blue;
                nb = 255;
            } else if (layer == 2) {
                ng = blue;
                nb = 255;
            } else if (layer == 3) {
                nb = 255;
            }
            word = (word & 0xFF000000u) | nr << 16 | ng << 8 | nb;
        }
    }
    chunk->buildTextures(t, k);
}

// Sets the water level of one chunk. An existing water with this texture is emptied and rebuilt,
// as one quad where the depth is uniform and otherwise from 8 by 8 cells.
void QXTerrainEditor::increaseWater(QXTerrain* t, const QXPoint* p, float radius, float h, int colour,
                                    const std::string& texture, bool erase)
{
    if (!p || !usable(t) || (texture.empty() && !erase))
        return;
    const float ext = static_cast<float>(t->getTileSize() * t->getTile());
    // The level becomes the surface's vertices: it must be a number.
    if (!finite(p->x, p->y, erase ? 0.0f : h))
        return;
    // Truncated toward zero: a point just left of or below the terrain
    // still reaches its first chunk.
    const int cc = cell(p->x / ext), cr = cell(p->y / ext);
    if (cc < 0 || cr < 0 || cc >= t->getCol() || cr >= t->getRow())
        return;
    const int k = cc + cr * t->getCol();
    if (erase) {
        // Every water of the chunk goes, whatever its texture.
        std::vector<QXWater*> gone;
        // Collected first, so that mWaters is not being walked while removeWater changes it.
        for (QXWater* w : t->mWaters)
            if (w->mChunkIndex == k)
                gone.push_back(w);
        for (QXWater* w : gone)
            t->removeWater(w);
        return;
    }
    QXWater* water = nullptr;
    for (QXWater* w : t->mWaters)
        if (w->mChunkIndex == k && w->getTextureUrl() == texture) {
            water = w;
            break;
        }
    if (!water) {
        water = QXWater::createObj();
        water->setTexture(texture);
        water->mChunkIndex = k;
        t->addWater(water, editorLayer(t, t->waterLayer(), QXLayer::effectLayer()));
    }
    bool even = true;
    float first = 0.0f;
    for (int i = 0; i < 8 && even; ++i)
        for (int j = 0; j < 8 && even; ++j) {
            const float ground = t->getHeightVal(ext * (static_cast<float>(cc) + static_cast<float>(j) / 8.0f),
                                                 ext * (static_cast<float>(cr) + static_cast<float>(i) / 8.0f), false);
            // Depths past 100 count as equal: level 50 over grounds of -60 and -80 gives 100 both
            // times. The comparison below is exact, so the slightest slope in shallower water
            // selects the cells.
            const float depth = std::min(h - ground, 100.0f);
            if (i == 0 && j == 0)
                first = depth;
            even = depth == first;
        }
    const uint32_t rgb = static_cast<uint32_t>(colour);
    water->setColor(static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                    static_cast<float>(rgb & 0xFF) / 255.0f, water->color.a);
    // addCell is not passed the level, so it has to be set before cells are added.
    water->mHeight = h;
    water->clearAll();
    water->mCells.clear();
    if (even) {
        // The pair -1, -1 stands for the whole chunk as a single quad.
        water->addCell(t, k, -1, -1);
        // A water under the ground everywhere keeps no quad.
        if (QXWater::depthFactor(h, t->getHeightVal(ext * cc, ext * cr, false)) <= 0.0f) {
            water->clearAll();
            water->mCells.clear();
        }
        return;
    }
    for (int u = 0; u < 8; ++u)
        for (int c = 0; c < 8; ++c) {
            const uint32_t before = water->getVertexCount();
            // A dry cell draws nothing and leaves the box as it was.
            const QXAxisBox box = water->axisBox;
            water->addCell(t, k, c, u);
            // Fetched again for each cell, because adding vertices may move the buffer.
            const float* v = water->getVertices().data();
            bool any = false;
            // Looks only at the vertices just added, 9 floats each; one of them with float 6 above
            // zero keeps the cell.
            for (uint32_t q = before; q < water->getVertexCount(); ++q)
                any = any || v[static_cast<std::size_t>(q) * 9 + 6] > 0.0f;
            if (!any) {
                // Quad, cell entry and box are undone together, as the saved file lists mCells and
                // must not name a dropped cell.
                water->dropLastQuad();
                water->mCells.pop_back();
                water->axisBox = box;
            }
        }
}

void QXTerrainEditor::increaseFlower(QXTerrain* t, const QXPoint* p, float radius, float size, int colour,
                                     const std::string& texture, bool erase)
{
    // Carries fractions of a flower between calls, for planting and erasing on whichever terrain.
    // At 16 ms a frame each call adds 0.16, so the first flower comes with the seventh call.
    static float accumulator = 0.0f;
    if (!p || !usable(t) || (texture.empty() && !erase))
        return;
    const float ext = static_cast<float>(t->getTileSize() * t->getTile());
    // Radius and size place the flowers and size their quads.
    if (!finite(p->x, p->y, erase ? 0.0f : radius, erase ? 0.0f : size))
        return;
    // Truncated toward zero: a point just left of or below the terrain
    // still reaches its first chunk.
    const int cc = cell(p->x / ext), cr = cell(p->y / ext);
    if (cc < 0 || cr < 0 || cc >= t->getCol() || cr >= t->getRow())
        return;
    const float frameMs = QXScheduler::instance() ? QXScheduler::instance()->getElapsedTime() : 0.0f;
    // A long frame (or a fast scheduler) counts as at most one second of
    // brushing: the count stays small and the conversion below in range.
    if (frameMs > 0.0f)
        accumulator = std::min(accumulator + frameMs * kFlowersPerSecond / 1000.0f, kFlowersPerSecond);
    const int n = static_cast<int>(accumulator);
    if (n <= 0)
        return;
    accumulator -= static_cast<float>(n);
    // Keeps the new flowers within one chunk's extent of the point along each axis.
    radius = std::min(radius, ext);
    const int k = cc + cr * t->getCol();
    if (erase) {
        // Takes the latest n flowers off the first non-empty shape of the chunk, whatever its
        // texture or their distance from the point.
        for (QXFlower* f : t->mFlowers) {
            if (f->getVertexCount() == 0 || f->mChunkIndex != k)
                continue;
            for (int i = 0; i < n; ++i)
                f->removeFlower(static_cast<int>(f->items().size()) - 1);
            // Returning right after the removal keeps the loop from going on over a changed list.
            if (f->items().empty())
                t->removeFlower(f);
            return;
        }
        return;
    }
    QXFlower* shape = nullptr;
    // Counts 8 vertices a flower. With n at 10, a shape of 49920 vertices would reach 50000 and is
    // passed over, so a chunk can hold several shapes of one texture.
    for (QXFlower* f : t->mFlowers)
        if (f->getVertexCount() + 8u * static_cast<uint32_t>(n) < 50000u && f->getTextureUrl() == texture &&
            f->mChunkIndex == k) {
            shape = f;
            break;
        }
    const uint32_t rgb = static_cast<uint32_t>(colour);
    const bool fresh = shape == nullptr;
    if (fresh) {
        shape = QXFlower::createObj();
        shape->setTexture(texture);
        shape->mChunkIndex = k;
        // The shape sits at its chunk's corner and its flowers are relative to it. The file does
        // not store this position; ChunkReader derives it by the same rule.
        shape->setPositionX(ext * static_cast<float>(cc));
        shape->setPositionY(ext * static_cast<float>(cr));
    }
    shape->setPenColor(static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                       static_cast<float>(rgb & 0xFF) / 255.0f);
    const float sx = shape->getPositionX(), sy = shape->getPositionY();
    for (int i = 0; i < n; ++i) {
        // Drawn from a square, not a circle. With the point at 130, the shape at 100 and radius
        // 10, fx lies between 20 and 40; adding sx again gives the terrain position for the
        // height.
        const float fx = randomIn(p->x - sx - radius, p->x - sx + radius);
        const float fy = randomIn(p->y - sy - radius, p->y - sy + radius);
        const float z = t->getHeightVal(sx + fx, sy + fy, false);
        shape->drawFlower(QXVector3(fx, fy, z), size, randomIn(0.0f, 360.0f));
        shape->axisBox.mergePos(fx - size / 2, fy - size / 2, z);
        shape->axisBox.mergePos(fx + size / 2, fy + size / 2, z + size);
    }
    if (fresh)
        t->addFlower(shape, editorLayer(t, t->flowerLayer(), QXLayer::mapLayer()));
}
