/*
 * Replaces the quad of drawLine with vertices of 11 floats, whose final contents
 * QXFixedLine::write supplies.
 */
#include "world/QXShapeFixed.h"

#include "world/QXFixedLine.h"

QX_DEFINE_TYPE(QXShapeFixed, QXShape)

QXShapeFixed::QXShapeFixed()
{
    // Set before any array is sized, since slot offsets depend on it.
    mFloatsPerVertex = 11;
}

void QXShapeFixed::drawLine(const QXPoint& p1, const QXPoint& p2)
{
    if (!reserve(4, 6))
        return;
    const uint32_t base = mVertexCount;
    float* v = writeVertex(base, 0.0f, 0.0f, 0.0f, mPenColor);
    QXFixedLine::write(v, QXVector3(p1.x, p1.y, 0.0f), QXVector3(p2.x, p2.y, 0.0f), mPenColor,
                       static_cast<float>(mPenSize) / 2.0f);
    writeQuadIndices(base);
    commit(4, 6);
}
