/*
 * Adds lines, triangles and boxes with real depth to the arrays inherited from QXShape, using the
 * same reserve, write and commit steps. Boxes come down to eight corners in a fixed order, which
 * drawBoundBox turns into twelve lines or six faces, so 2D and 3D primitives can share one shape.
 */
#include "world/QXShape3D.h"

QX_DEFINE_TYPE(QXShape3D, QXShape)

void QXShape3D::drawLine3D(const QXVector3& a, const QXVector3& b)
{
    if (!reserve(4, 6))
        return;
    // Both ends are spread along the fixed diagonal (1,1,1), whatever the line's direction: with
    // pen size 2 the point (0,0,0) becomes (1,1,1) and (-1,-1,-1).
    const float h = static_cast<float>(mPenSize) / 2.0f;
    const uint32_t base = mVertexCount;
    writeVertex(base, a.x + h, a.y + h, a.z + h, mPenColor);
    writeVertex(base + 1, a.x - h, a.y - h, a.z - h, mPenColor);
    writeVertex(base + 2, b.x + h, b.y + h, b.z + h, mPenColor);
    writeVertex(base + 3, b.x - h, b.y - h, b.z - h, mPenColor);
    writeQuadIndices(base);
    commit(4, 6);
}

void QXShape3D::drawTriangle3D(const QXVector3& a, const QXVector3& b, const QXVector3& c, bool filled)
{
    if (!filled) {
        drawLine3D(a, b);
        drawLine3D(b, c);
        drawLine3D(c, a);
        return;
    }
    if (!reserve(3, 3))
        return;
    const uint32_t base = mVertexCount;
    writeVertex(base, a.x, a.y, a.z, mPenColor);
    writeVertex(base + 1, b.x, b.y, b.z, mPenColor);
    writeVertex(base + 2, c.x, c.y, c.z, mPenColor);
    for (uint32_t k = 0; k < 3; ++k)
        writeIndex(mIndexCount + k, base + k);
    commit(3, 3);
}

void QXShape3D::drawAxisBox(const QXVector3& min, const QXVector3& max, bool filled)
{
    QXVector3 corners[8];
    const QXVector3* refs[8];
    for (int k = 0; k < 8; ++k) {
        // The bits of k choose the side: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is
        // (max.x, min.y, max.z).
        corners[k].setVal((k & 1) ? max.x : min.x, (k & 2) ? max.y : min.y, (k & 4) ? max.z : min.z);
        refs[k] = &corners[k];
    }
    drawBoundBox(refs, filled);
}

void QXShape3D::drawBoundBox(const QXVector3* const corners[8], bool filled)
{
    // All corners are checked before anything is written, so a box is never left half drawn by a
    // missing one.
    for (int k = 0; k < 8; ++k) {
        if (!corners[k])
            return;
    }
    if (!filled) {
        // Corners must be numbered as in drawAxisBox; each edge then joins two numbers that differ
        // in one bit.
        static const int kEdges[12][2] = {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {4, 5}, {4, 6},
                                          {5, 7}, {6, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
        for (const auto& edge : kEdges)
            drawLine3D(*corners[edge[0]], *corners[edge[1]]);
        return;
    }
    // Six indices per face, in the pattern of writeQuadIndices. The faces share the 8 vertices.
    static const uint32_t kFaces[36] = {0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7, 0, 1, 4, 1, 4, 5,
                                        0, 2, 4, 2, 4, 6, 1, 3, 5, 3, 5, 7, 2, 3, 6, 3, 6, 7};
    if (!reserve(8, 36))
        return;
    const uint32_t base = mVertexCount;
    for (uint32_t k = 0; k < 8; ++k)
        writeVertex(base + k, corners[k]->x, corners[k]->y, corners[k]->z, mPenColor);
    for (uint32_t k = 0; k < 36; ++k)
        writeIndex(mIndexCount + k, base + kFaces[k]);
    commit(8, 36);
}
