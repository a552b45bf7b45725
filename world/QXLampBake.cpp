#include "world/QXLampBake.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "render/QXBitmapData.h"
#include "world/QXLamp.h"
#include "world/QXLampCells.h"
#include "world/QXSceneObj.h"
#include "world/QXShape.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"

namespace {

// The columns (or rows) of a grid of step units from origin, first at 0 and
// last at count - 1, whose points may lie within a lamp's range of at: a
// lamp lights what is around it, so a bake visits that and not the whole
// grid. The margin takes in the rounding of the float points the light
// itself is measured at, whatever the magnitudes. False when none.
bool spanInRange(double at, double range, double origin, double step, int64_t count, int64_t& first, int64_t& last)
{
    if (count <= 0 || !(step > 0.0))
        return false;
    const double far = std::fabs(at) + std::fabs(origin) + step * static_cast<double>(count) + range;
    const double margin = 16.0 * far * static_cast<double>(FLT_EPSILON) + step;
    const double lo = std::floor((at - range - margin - origin) / step);
    const double hi = std::ceil((at + range + margin - origin) / step);
    if (!(lo <= hi) || hi < 0.0 || lo > static_cast<double>(count - 1))
        return false;
    first = lo < 0.0 ? 0 : static_cast<int64_t>(lo);
    last = hi > static_cast<double>(count - 1) ? count - 1 : static_cast<int64_t>(hi);
    return true;
}

}  // namespace

namespace QXLampBake {

void bakeTerrainVertices(QXTerrain* t, const std::vector<QXLamp*>& lamps)
{
    if (!t || t->getTile() <= 0)
        return;
    const int a = t->getCol() * t->getTile();
    const int b = a + 1;
    const float ts = static_cast<float>(t->getTileSize());
    const std::vector<float>& h = t->mHeightVals;
    const std::size_t count = t->mLampLights.size();
    for (QXColor& light : t->mLampLights)
        light = QXColor{0.0f, 0.0f, 0.0f, 1.0f};
    const int64_t rows = static_cast<int64_t>(count) / b + (static_cast<int64_t>(count) % b != 0);
    // Lamp by lamp, over the vertices of its range only; each vertex still
    // sums its lamps in the list's order.
    for (QXLamp* lamp : lamps) {
        if (!lamp || !lamp->shines())
            continue;
        int64_t c0, c1, r0, r1;
        if (!spanInRange(lamp->position.x, lamp->range, t->originX(), ts, b, c0, c1) ||
            !spanInRange(lamp->position.y, lamp->range, t->originY(), ts, rows, r0, r1))
            continue;
        for (int64_t r = r0; r <= r1; ++r) {
            for (int64_t c = c0; c <= c1; ++c) {
                const std::size_t i = static_cast<std::size_t>(r * b + c);
                if (i >= count)
                    break;
                QXVector3 n(0.0f, 0.0f, 1.0f);
                if (c < a && r < t->getRow() * t->getTile()) {
                    n.setVal(-ts * (h[i + 1] - h[i]), -ts * (h[i + static_cast<std::size_t>(b)] - h[i]), ts * ts);
                    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                    if (len > 0.0f)
                        n.setVal(n.x / len, n.y / len, n.z / len);
                }
                const QXVector3 p(static_cast<int>(c) * ts + t->originX(), static_cast<int>(r) * ts + t->originY(),
                                  h[i]);
                float rgb[3] = {t->mLampLights[i].r, t->mLampLights[i].g, t->mLampLights[i].b};
                lamp->addLight(p, n, rgb);
                t->mLampLights[i] = QXColor{rgb[0], rgb[1], rgb[2], 1.0f};
            }
        }
    }
    for (std::size_t k = 0; k < t->mChunks.size(); ++k)
        if (t->mChunks[k])
            t->mChunks[k]->updateGeometry(t, static_cast<int>(k));
}

void bakeSceneObj(QXSceneObj* record, const std::vector<QXLamp*>& lamps)
{
    if (record)
        record->bake(lamps);
}

void bakeShapeVertices(QXTerrain* t, QXShape* shape, const std::vector<QXLamp*>& lamps)
{
    if (!shape || shape->getFloatsPerVertex() < 6)
        return;
    const float ox = (t ? t->originX() : 0.0f) + shape->getPositionX();
    const float oy = (t ? t->originY() : 0.0f) + shape->getPositionY();
    const float oz = shape->getPositionZ();
    const QXVector3 up(0.0f, 0.0f, 1.0f);
    // Only the lamps whose range reaches the shape's box are asked at each
    // vertex, in the list's order: a scene's many lamps each light a small
    // part of it.
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    const std::vector<float>& vertices = shape->getVertices();
    const std::size_t stride = static_cast<std::size_t>(shape->getFloatsPerVertex());
    for (std::size_t v = 0; v < shape->getVertexCount() && (v + 1) * stride <= vertices.size(); ++v) {
        const float* f = &vertices[v * stride];
        const float p[3] = {ox + f[0], oy + f[1], oz + f[2]};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    std::vector<QXLamp*> near;
    for (QXLamp* lamp : lamps) {
        if (!lamp || !lamp->shines())
            continue;
        const float at[3] = {lamp->position.x, lamp->position.y, lamp->position.z};
        bool reaches = true;
        for (int k = 0; k < 3 && reaches; ++k) {
            // Widened by the rounding of the distance the light is measured
            // by; a point that is not finite is measured by every lamp.
            const double far =
                std::fabs(double{at[k]}) + std::max(std::fabs(double{lo[k]}), std::fabs(double{hi[k]})) + lamp->range;
            const double reach = lamp->range + 16.0 * far * static_cast<double>(FLT_EPSILON);
            reaches = !(double{at[k]} + reach < lo[k]) && !(double{at[k]} - reach > hi[k]);
        }
        if (reaches)
            near.push_back(lamp);
    }
    shape->editVertices([&](float* v) {
        const QXVector3 p(ox + v[0], oy + v[1], oz + v[2]);
        float rgb[3] = {0.0f, 0.0f, 0.0f};
        for (QXLamp* lamp : near)
            lamp->addLight(p, up, rgb);
        v[3] = rgb[0];
        v[4] = rgb[1];
        v[5] = rgb[2];
    });
}

void bakeLampCells(QXTerrain* t, int k, const std::vector<QXLamp*>& lamps, int sceneWidth, int sceneHeight,
                   int cellSize)
{
    if (!t || cellSize <= 0 || sceneWidth <= 0 || sceneHeight <= 0 || k < 0 || k >= t->chunkCount() || t->getCol() <= 0)
        return;
    // Rounded up without a sum, which would wrap for sides near the int's end.
    const int64_t W = sceneWidth / cellSize + (sceneWidth % cellSize != 0);
    const int64_t H = sceneHeight / cellSize + (sceneHeight % cellSize != 0);
    QXLampCells& cells = t->mLampCells;
    if (cells.empty()) {
        // The scene sizes its cells within this bound; a list made here for
        // a caller that did not is held to it too.
        if (W * H > QXTerrain::kMaxGridVertices)
            return;
        cells.assign(W, H);
    }
    // The chunk's extent comes from the file and may be far larger than the
    // scene (a tile size near 2^30): only the cells of the list inside it are
    // walked, never the extent cell by cell. Products in 64 bits: the
    // extent times the chunk's row passes an int.
    const int64_t s = static_cast<int64_t>(t->getTile()) * t->getTileSize();
    const int64_t e = s / cellSize;
    const int64_t r0 = s * (k / t->getCol()) / cellSize;
    const int64_t c0 = s * (k % t->getCol()) / cellSize;
    const int64_t rowEnd = std::min(r0 + e, cells.rows());
    const int64_t colEnd = std::min(c0 + e, cells.cols());
    if (r0 >= rowEnd || c0 >= colEnd)
        return;
    const double step = static_cast<double>(cellSize);
    // The colours are kept only over what the lamps reach (of the whole list,
    // so every chunk's bake asks for the same box), within what the
    // terrain's budget leaves; past it the scene goes without lamp cells.
    // The cells each lamp visits are counted over the whole list before any
    // is baked: the chunks' bakes (each block as it loads) walk that much in
    // all, and lamps by the thousand over a wide list would take minutes.
    int64_t lo[2] = {cells.cols(), cells.rows()}, hi[2] = {-1, -1};
    int64_t visits = 0;
    for (QXLamp* lamp : lamps) {
        int64_t j0, j1, i0, i1;
        if (!lamp || !lamp->shines() ||
            !spanInRange(lamp->position.x, lamp->range, t->originX(), step, cells.cols(), j0, j1) ||
            !spanInRange(lamp->position.y, lamp->range, t->originY(), step, cells.rows(), i0, i1))
            continue;
        lo[0] = std::min(lo[0], j0);
        lo[1] = std::min(lo[1], i0);
        hi[0] = std::max(hi[0], j1);
        hi[1] = std::max(hi[1], i1);
        visits += (j1 - j0 + 1) * (i1 - i0 + 1);
    }
    const int64_t room = QXTerrain::kMaxBytes - QXTerrain::bytesFor(t->getCol(), t->getRow(), t->getTile());
    if (visits > QXLampCells::kMaxVisits) {
        if (cells.refuse()) {
            std::printf("SCENE_ERROR: the lamps visit %lld lamp cells in all, beyond %lld; not baked\n",
                        static_cast<long long>(visits), static_cast<long long>(QXLampCells::kMaxVisits));
            std::fflush(stdout);
        }
        return;
    }
    if (hi[0] >= 0 && !cells.cover(lo[0], lo[1], hi[0], hi[1], room)) {
        if (!cells.refuse())
            return;
        const int64_t want = (hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * QXLampCells::kBytesPerCell;
        std::printf(
            "SCENE_ERROR: the lamps reach %lld lamp cells (%lld bytes), beyond the %lld bytes a terrain's "
            "cells may hold (%lld held by every terrain's cells); not baked\n",
            static_cast<long long>(want / QXLampCells::kBytesPerCell), static_cast<long long>(want),
            static_cast<long long>(std::min(room, QXLampCells::kMaxBytes)),
            static_cast<long long>(QXLampCells::sessionBytes()));
        std::fflush(stdout);
        return;
    }
    for (int64_t i = r0; i < rowEnd; ++i)
        for (int64_t j = c0; j < colEnd; ++j)
            cells.darken(j, i);
    // Lamp by lamp, over the cells of its range inside the chunk; each cell
    // still sums its lamps in the list's order.
    for (QXLamp* lamp : lamps) {
        if (!lamp || !lamp->shines())
            continue;
        int64_t j0, j1, i0, i1;
        if (!spanInRange(lamp->position.x, lamp->range, t->originX(), step, colEnd, j0, j1) ||
            !spanInRange(lamp->position.y, lamp->range, t->originY(), step, rowEnd, i0, i1))
            continue;
        for (int64_t i = std::max(i0, r0); i <= i1; ++i) {
            for (int64_t j = std::max(j0, c0); j <= j1; ++j) {
                const float x = static_cast<float>(j * cellSize), y = static_cast<float>(i * cellSize);
                const QXVector3 p(x + t->originX(), y + t->originY(), t->getHeightVal(x, y, true));
                float rgb[3] = {0.0f, 0.0f, 0.0f};
                // A cell a lamp reaches has a colour, even a black one: a
                // dark lamp still marks where lamp light was baked.
                if (lamp->addCellLight(p, rgb))
                    cells.add(j, i, rgb);
            }
        }
    }
}

int64_t lampVisits(const QXTerrain* t, const std::vector<QXLamp*>& lamps, int sceneWidth, int sceneHeight, int cellSize)
{
    if (!t || t->getTile() <= 0)
        return 0;
    const int64_t b = static_cast<int64_t>(t->getCol()) * t->getTile() + 1;
    const int64_t count = static_cast<int64_t>(t->mLampLights.size());
    const int64_t rows = count / b + (count % b != 0);
    const double ts = t->getTileSize();
    // The cells are baked only where the scene sized them.
    const bool cells = !t->mLampCells.empty() && cellSize > 0 && sceneWidth > 0 && sceneHeight > 0;
    const int64_t W = cells ? sceneWidth / cellSize + (sceneWidth % cellSize != 0) : 0;
    const int64_t H = cells ? sceneHeight / cellSize + (sceneHeight % cellSize != 0) : 0;
    int64_t total = 0;
    for (const QXLamp* lamp : lamps) {
        if (!lamp || !lamp->shines())
            continue;
        int64_t c0, c1, r0, r1;
        if (spanInRange(lamp->position.x, lamp->range, t->originX(), ts, b, c0, c1) &&
            spanInRange(lamp->position.y, lamp->range, t->originY(), ts, rows, r0, r1))
            total += (c1 - c0 + 1) * (r1 - r0 + 1);
        if (cells && spanInRange(lamp->position.x, lamp->range, t->originX(), cellSize, W, c0, c1) &&
            spanInRange(lamp->position.y, lamp->range, t->originY(), cellSize, H, r0, r1))
            total += (c1 - c0 + 1) * (r1 - r0 + 1);
    }
    return total;
}

bool genTerrainShadow(QXTerrain* t, const QXBitmapData& image)
{
    if (!t || !image.getPixels() || t->getTile() <= 0)
        return false;
    const int w = image.getWidth(), h = image.getHeight();
    auto alpha = [&](int x, int y) -> float {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0.0f;
        return static_cast<float>(image.getPixel(x, y) >> 24);
    };
    const int W = t->gridWidth();
    const int rows = t->getRow() * t->getTile();
    for (std::size_t v = 0; v < t->mAlphaData.size(); ++v) {
        const int x = static_cast<int>(v) % W;
        const int y = rows - static_cast<int>(v) / W;
        const float s = 0.2f * alpha(x, y) +
                        0.1f * (alpha(x - 1, y) + alpha(x, y - 1) + alpha(x + 1, y) + alpha(x, y + 1) +
                                alpha(x - 1, y - 1) + alpha(x - 1, y + 1) + alpha(x + 1, y - 1) + alpha(x + 1, y + 1));
        int value = 255 - static_cast<int>(s);
        if (value <= 100)
            value = 100;
        t->mAlphaData[v] = (t->mAlphaData[v] & 0x00FFFFFFu) | (static_cast<uint32_t>(value) << 24);
    }
    for (std::size_t k = 0; k < t->mChunks.size(); ++k)
        if (t->mChunks[k] && t->mChunks[k]->isInited())
            t->mChunks[k]->buildTextures(t, static_cast<int>(k));
    return true;
}

}  // namespace QXLampBake
