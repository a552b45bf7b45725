/*
 * Overlap and bounding box of two rectangles, computed from their edges; the by-value forms call
 * the out-parameter ones.
 */
#include "core/QXRectangle.h"

#include <algorithm>

void QXRectangle::intersection(const QXRectangle& other, QXRectangle& out) const
{
    const float nx = std::max(x, other.x);
    const float ny = std::max(y, other.y);
    // Spans that do not meet are held at 0: 0 to 10 against 20 to 30 gives 10 - 20.
    const float w = std::max(std::min(right(), other.right()) - nx, 0.0f);
    const float h = std::max(std::min(bottom(), other.bottom()) - ny, 0.0f);
    out.setVal(nx, ny, w, h);
}

void QXRectangle::unionRect(const QXRectangle& other, QXRectangle& out) const
{
    const float nx = std::min(x, other.x);
    const float ny = std::min(y, other.y);
    const float w = std::max(std::max(right(), other.right()) - nx, 0.0f);
    const float h = std::max(std::max(bottom(), other.bottom()) - ny, 0.0f);
    // Written last, because out may be an operand the lines above still read.
    out.setVal(nx, ny, w, h);
}

QXRectangle QXRectangle::intersection(const QXRectangle& other) const
{
    QXRectangle r;
    intersection(other, r);
    return r;
}

QXRectangle QXRectangle::unionRect(const QXRectangle& other) const
{
    QXRectangle r;
    unionRect(other, r);
    return r;
}
