/*
 * Appends flat water quads to the shape's vertex and index buffers. addCell works out the corners
 * of a chunk or cell, turns the ground height beneath into depth factors and hands both to
 * drawWater; drawing is left to QXTerrainDraw. mHeight has to be set before cells are added,
 * because it is written into the vertices.
 */
#include "world/QXWater.h"

#include <algorithm>

#include "display/QXDisplayContainer.h"
#include "render/QXFreeGPUManager.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainDraw.h"

QX_DEFINE_TYPE(QXWater, QXShapeImage)

float QXWater::depthFactor(float height, float ground)
{
    // A depth of 50 gives 0.5; from 80 on the cap of 0.8 holds, and ground above the water gives
    // 0.
    const float f = (height - ground) / kDepthScale;
    if (f >= kMaxFactor)
        return kMaxFactor;
    if (f <= 0.0f)
        return 0.0f;
    return f;
}

void QXWater::drawWater(const QXVector3& a, const QXVector3& b, const QXVector3& c, const QXVector3& d,
                        const float values[4], const float uvs[8])
{
    // Indices are 16-bit: a water past that many quads takes no more.
    if (!reserve(4, 6))
        return;
    const QXVector3* corners[4] = {&a, &b, &c, &d};
    const uint32_t base = mVertexCount;
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t k = 0; k < 4; ++k) {
        float* v = writeVertex(base + k, corners[k]->x, corners[k]->y, corners[k]->z, black);
        v[6] = values[k];
        v[7] = uvs[2 * k];
        v[8] = uvs[2 * k + 1];
    }
    // The triangles a-b-c and c-b-d share the edge b-c, so corners must come row by row, with d
    // opposite a.
    const uint32_t order[6] = {0, 1, 2, 2, 1, 3};
    for (uint32_t k = 0; k < 6; ++k)
        writeIndex(mIndexCount + k, base + order[k]);
    commit(4, 6);
}

void QXWater::addCell(QXTerrain* terrain, int k, int column, int row)
{
    if (!terrain || terrain->getCol() <= 0 || k < 0 || k >= terrain->chunkCount())
        return;
    const int cc = k % terrain->getCol();
    const int cr = k / terrain->getCol();
    const float S = static_cast<float>(terrain->getTile() * terrain->getTileSize());
    const int q = terrain->getTileSize() / 16;
    QXVector3 a, b, c, d;
    float values[4];
    float uvs[8];
    if (column < 0 || row < 0) {
        // One negative index is enough to mean the whole chunk; the record is (-1, -1) either way.
        mCells.push_back({-1, -1});
        a.setVal(cc * S, cr * S, mHeight);
        b.setVal((cc + 1) * S, cr * S, mHeight);
        c.setVal(cc * S, (cr + 1) * S, mHeight);
        d.setVal((cc + 1) * S, (cr + 1) * S, mHeight);
        const float f = depthFactor(mHeight, terrain->getHeightVal(a.x, a.y, false));
        for (float& v : values)
            v = f;
        const float fq = static_cast<float>(q);
        const float u[8] = {0.0f, 0.0f, fq, 0.0f, 0.0f, fq, fq, fq};
        std::copy(u, u + 8, uvs);
    } else {
        mCells.push_back({column, row});
        const double s = static_cast<double>(S);
        // A cell is an eighth of a chunk: with S 512, column 3 in chunk column 2 runs from 1216 to
        // 1280.
        const float x0 = static_cast<float>((column * 0.125 + cc) * s);
        const float x1 = static_cast<float>(((column + 1) * 0.125 + cc) * s);
        const float y0 = static_cast<float>((row * 0.125 + cr) * s);
        const float y1 = static_cast<float>(((row + 1) * 0.125 + cr) * s);
        a.setVal(x0, y0, mHeight);
        b.setVal(x1, y0, mHeight);
        c.setVal(x0, y1, mHeight);
        d.setVal(x1, y1, mHeight);
        const QXVector3* corners[4] = {&a, &b, &c, &d};
        for (int i = 0; i < 4; ++i)
            values[i] = depthFactor(mHeight, terrain->getHeightVal(corners[i]->x, corners[i]->y, false));
        // With q 4, column 3 runs from 1.5 to 2.0, so eight cells span the same 0 to q as a
        // whole-chunk quad.
        const float u0 = static_cast<float>(column * q) * 0.125f, u1 = static_cast<float>((column + 1) * q) * 0.125f;
        const float v0 = static_cast<float>(row * q) * 0.125f, v1 = static_cast<float>((row + 1) * q) * 0.125f;
        const float u[8] = {u0, v0, u1, v0, u0, v1, u1, v1};
        std::copy(u, u + 8, uvs);
    }
    drawWater(a, b, c, d, values, uvs);
    // Opposite corners are enough to bound a flat quad.
    axisBox.mergeVec(a);
    axisBox.mergeVec(d);
}

void QXWater::dispose()
{
    if (QXDisplayContainer* p = getParent())
        p->removeChild(this, false);
}

void QXWater::render(QXRenderStateStack* stack)
{
    QXTerrainDraw::renderWater(this, stack);
}

void QXWater::dropLastQuad()
{
    if (mVertexCount < 4 || mIndexCount < 6)
        return;
    // Only the counts step back; the next drawWater writes over the same slots.
    mVertexCount -= 4;
    mIndexCount -= 6;
}
