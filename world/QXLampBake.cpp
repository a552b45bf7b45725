#include "world/QXLampBake.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/QXBitmapData.h"
#include "world/QXLamp.h"
#include "world/QXSceneObj.h"
#include "world/QXShape.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"

namespace QXLampBake {

void bakeTerrainVertices(QXTerrain* t, const std::vector<QXLamp*>& lamps)
{
    if (!t || t->getTile() <= 0)
        return;
    const int a = t->getCol() * t->getTile();
    const int b = a + 1;
    const float ts = static_cast<float>(t->getTileSize());
    const std::vector<float>& h = t->mHeightVals;
    for (std::size_t i = 0; i < t->mLampLights.size(); ++i) {
        const int r = static_cast<int>(i) / b;
        const int c = static_cast<int>(i) % b;
        QXVector3 n(0.0f, 0.0f, 1.0f);
        if (c < a && r < t->getRow() * t->getTile()) {
            n.setVal(-ts * (h[i + 1] - h[i]), -ts * (h[i + static_cast<std::size_t>(b)] - h[i]), ts * ts);
            const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            if (len > 0.0f)
                n.setVal(n.x / len, n.y / len, n.z / len);
        }
        const QXVector3 p(c * ts + t->originX(), r * ts + t->originY(), h[i]);
        float rgb[3] = {0.0f, 0.0f, 0.0f};
        for (QXLamp* lamp : lamps)
            if (lamp)
                lamp->addLight(p, n, rgb);
        t->mLampLights[i] = QXColor{rgb[0], rgb[1], rgb[2], 1.0f};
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
    shape->editVertices([&](float* v) {
        const QXVector3 p(ox + v[0], oy + v[1], oz + v[2]);
        float rgb[3] = {0.0f, 0.0f, 0.0f};
        for (QXLamp* lamp : lamps)
            if (lamp)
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
    if (t->mLampCells.empty()) {
        // The scene sizes its cells within this bound; a list made here for
        // a caller that did not is held to it too.
        if (W * H > QXTerrain::kMaxGridVertices)
            return;
        t->mLampCells.assign(static_cast<std::size_t>(W * H), nullptr);
    }
    // The chunk's extent comes from the file and may be far larger than the
    // scene (a tile size near 2^30): only the cells of the list inside it are
    // walked, never the extent cell by cell. Products in 64 bits: the
    // extent times the chunk's row passes an int.
    const int64_t s = static_cast<int64_t>(t->getTile()) * t->getTileSize();
    const int64_t e = s / cellSize;
    const int64_t r0 = s * (k / t->getCol()) / cellSize;
    const int64_t c0 = s * (k % t->getCol()) / cellSize;
    const int64_t size = static_cast<int64_t>(t->mLampCells.size());
    const int64_t rows = size / W + (size % W != 0);
    const int64_t rowEnd = std::min(r0 + e, rows);
    const int64_t colEnd = std::min(c0 + e, W);
    for (int64_t i = r0; i < rowEnd; ++i) {
        for (int64_t j = c0; j < colEnd; ++j) {
            const int64_t slot = i * W + j;
            if (slot >= size)
                break;
            QXColor*& cell = t->mLampCells[static_cast<std::size_t>(slot)];
            if (cell)
                *cell = QXColor{0.0f, 0.0f, 0.0f, 1.0f};
            const float x = static_cast<float>(j * cellSize), y = static_cast<float>(i * cellSize);
            const QXVector3 p(x + t->originX(), y + t->originY(), t->getHeightVal(x, y, true));
            for (QXLamp* lamp : lamps) {
                if (!lamp)
                    continue;
                float rgb[3] = {0.0f, 0.0f, 0.0f};
                // A cell a lamp reaches has a colour, even a black one: a
                // dark lamp still marks where lamp light was baked.
                if (!lamp->addCellLight(p, rgb))
                    continue;
                if (!cell)
                    cell = new QXColor{0.0f, 0.0f, 0.0f, 1.0f};
                cell->r += rgb[0];
                cell->g += rgb[1];
                cell->b += rgb[2];
            }
        }
    }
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
