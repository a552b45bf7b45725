/*
 * Draws each line as one quad of four vertices and six indices, 11 floats per vertex, passing half
 * the pen size as the width.
 */
#include "world/QXShapeFixed3D.h"

#include "world/QXFixedLine.h"

QX_DEFINE_TYPE(QXShapeFixed3D, QXShape3D)

QXShapeFixed3D::QXShapeFixed3D()
{
    mFloatsPerVertex = 11;
}

void QXShapeFixed3D::drawLine3D(const QXVector3& a, const QXVector3& b)
{
    if (!reserve(4, 6))
        return;
    const uint32_t base = mVertexCount;
    float* v = writeVertex(base, 0.0f, 0.0f, 0.0f, mPenColor);
    QXFixedLine::write(v, a, b, mPenColor, static_cast<float>(mPenSize) / 2.0f);
    writeQuadIndices(base);
    commit(4, 6);
}
