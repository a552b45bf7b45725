/*
 * Collects coloured triangles in two growing arrays and mirrors them into GPU buffers when they
 * are asked for. A primitive goes through three steps in a fixed order: reserve makes room,
 * writeVertex and writeIndex fill slots past the current counts, and commit raises the counts. The
 * arrays on the CPU side are the master copy, so the GPU buffers can be dropped at any time and
 * are rebuilt by getVertexBuffer and getIndexBuffer. Dirty flags tell those two when an existing
 * buffer is behind the arrays.
 */
#include "world/QXShape.h"

#include <algorithm>
#include <cmath>

#include "core/QXObjEvent.h"
#include "display/QXDraw2D.h"
#include "display/QXRenderStateStack.h"
#include "render/QXContext.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXIndexBuffer.h"
#include "render/QXVertexBuffer.h"

QX_DEFINE_TYPE(QXShape, QXObj3D)

namespace {

constexpr float kPi = 3.14159265358979f;

// Capacity growth by half; a capacity of 1 would stay 1 under the plain
// rule, so every round adds at least one.
uint32_t grow(uint32_t capacity)
{
    // The product is cut to a whole number: 100 grows to 150, then 225, then 337.
    const uint32_t next = static_cast<uint32_t>(capacity * 1.5);
    return std::max(next, capacity + 1);
}

}  // namespace

QXShape::QXShape()
{
    touchable = false;
}

// May run after dispose: the release methods null their pointers, so each buffer is deleted only
// once.
QXShape::~QXShape()
{
    releaseVertexBuffer();
    releaseIndexBuffer();
    QXFreeGPUManager::forget(this);
}

void QXShape::releaseVertexBuffer()
{
    if (!mVertexBuffer)
        return;
    mVertexBuffer->dispose();
    delete mVertexBuffer;
    mVertexBuffer = nullptr;
}

void QXShape::releaseIndexBuffer()
{
    if (!mIndexBuffer)
        return;
    mIndexBuffer->dispose();
    delete mIndexBuffer;
    mIndexBuffer = nullptr;
}

// Keeps the arrays and counts. No dirty flag is needed, because a newly created buffer is filled
// from the arrays in any case.
void QXShape::releaseGPU()
{
    releaseVertexBuffer();
    releaseIndexBuffer();
}

// Both buffers must exist, so a shape with nothing drawn yet reports false.
bool QXShape::hasGPU()
{
    return mVertexBuffer && mIndexBuffer;
}

bool QXShape::uploadGPU()
{
    // Existing buffers count as uploaded even when marked dirty; the pending changes go up with
    // the next getVertexBuffer or getIndexBuffer call.
    if (hasGPU())
        return true;
    // False for an empty shape, without a context, or when a buffer cannot be created.
    return getVertexBuffer() && getIndexBuffer();
}

void QXShape::dispose()
{
    releaseGPU();
    QXFreeGPUManager::forget(this);
    QXObj3D::dispose();
}

void QXShape::render(QXRenderStateStack* stack)
{
    // The matrix is taken over before drawShape runs. Without a stack the old matrix stays and the
    // shape's own triangles are skipped, but the container's render is still called.
    if (stack)
        worldMatrix = stack->current().matrix;
    boundBoxStale = true;
    if (stack)
        drawShape(this, stack, false);
    QXDisplayContainer::render(stack);
}

void QXShape::setPenColor(float r, float g, float b, float a)
{
    mPenColor[0] = r;
    mPenColor[1] = g;
    mPenColor[2] = b;
    mPenColor[3] = a;
}

// Only the counts drop to 0; capacities, arrays and GPU buffers stay for reuse. The getters return
// null until the next commit, which also marks the old contents for replacement.
void QXShape::clearAll()
{
    mVertexCount = 0;
    mIndexCount = 0;
}

void QXShape::setSize(int vertexCapacity, int indexCapacity)
{
    if (vertexCapacity < 0 || indexCapacity < 0)
        return;
    mVertexCapacity = std::min(static_cast<uint32_t>(vertexCapacity), kMaxVertices);
    mIndexCapacity = std::min(static_cast<uint32_t>(indexCapacity), kMaxIndices);
    mVertices.resize(static_cast<std::size_t>(mVertexCapacity) * static_cast<std::size_t>(mFloatsPerVertex));
    mIndices.resize(mIndexCapacity);
    // Both counts are cleared even if just one is too large, since indices and vertices only make
    // sense together. Two lines use 8 vertices and 12 indices, so a vertex capacity of 6 empties
    // the shape.
    if (mVertexCount > mVertexCapacity || mIndexCount > mIndexCapacity)
        clearAll();
    // The buffers were created with the old capacities and would no longer match the arrays.
    releaseGPU();
}

bool QXShape::reserve(uint32_t vertices, uint32_t indices)
{
    // Compares with the room left instead of adding first, so a large request cannot wrap around.
    // Counts never exceed the limits, so the subtractions cannot wrap either. A refusal changes
    // nothing.
    if (vertices > kMaxVertices - mVertexCount || indices > kMaxIndices - mIndexCount)
        return false;
    const uint32_t needV = mVertexCount + vertices;
    const uint32_t oldV = mVertexCapacity;
    // After setSize(0, 0) growth has nothing to start from, so the first primitive gets exactly
    // what it needs.
    if (mVertexCapacity == 0)
        mVertexCapacity = needV;
    while (mVertexCapacity < needV)
        mVertexCapacity = grow(mVertexCapacity);
    // Growing by half can overshoot the vertex limit; needV is already within it, so this cuts the
    // capacity to at most kMaxVertices.
    mVertexCapacity = std::min(mVertexCapacity, std::max(needV, kMaxVertices));
    const std::size_t vfloats = static_cast<std::size_t>(mVertexCapacity) * static_cast<std::size_t>(mFloatsPerVertex);
    // The array is first sized here or in setSize, not in the constructor, so a derived
    // constructor can still change mFloatsPerVertex.
    if (mVertices.empty()) {
        mVertices.resize(vfloats);
    } else if (mVertexCapacity != oldV) {
        // The vertices already drawn survive the resize, but the GPU buffer has the old capacity
        // and must be made anew. With 100 vertices in use, a line needs 104 and the capacity
        // becomes 150.
        mVertices.resize(vfloats);
        releaseVertexBuffer();
    }

    const uint32_t needI = mIndexCount + indices;
    const uint32_t oldI = mIndexCapacity;
    if (mIndexCapacity == 0)
        mIndexCapacity = needI;
    while (mIndexCapacity < needI)
        mIndexCapacity = grow(mIndexCapacity);
    if (mIndices.empty()) {
        mIndices.resize(mIndexCapacity);
    } else if (mIndexCapacity != oldI) {
        mIndices.resize(mIndexCapacity);
        releaseIndexBuffer();
    }
    return true;
}

// Slot i must lie within the reserved capacity. The returned pointer lets a derived class fill in
// further floats, and it holds only until the array is resized.
float* QXShape::writeVertex(uint32_t i, float x, float y, float z, const float* color)
{
    float* v = &mVertices[static_cast<std::size_t>(i) * static_cast<std::size_t>(mFloatsPerVertex)];
    v[0] = x;
    v[1] = y;
    v[2] = z;
    for (int k = 0; k < 4; ++k)
        v[3 + k] = color[k];
    // Slots are reused after clearAll, so old extra floats would otherwise show through.
    for (int k = 7; k < mFloatsPerVertex; ++k)
        v[k] = 0.0f;
    return v;
}

// Must come last in a primitive: the index writers place their values relative to the old
// mIndexCount.
void QXShape::commit(uint32_t vertices, uint32_t indices)
{
    mVertexCount += vertices;
    mIndexCount += indices;
    mVertexDirty = true;
    mIndexDirty = true;
}

void QXShape::writeQuadIndices(uint32_t base)
{
    const uint32_t at = mIndexCount;
    // Vertices 1 and 2 form the shared diagonal, so callers must pass the corners in two pairs,
    // one per side, and not around the outline. The two triangles wind in opposite directions.
    const uint32_t order[6] = {0, 1, 2, 1, 2, 3};
    for (int k = 0; k < 6; ++k)
        writeIndex(at + static_cast<uint32_t>(k), base + order[k]);
}

void QXShape::drawLine(const QXPoint& p1, const QXPoint& p2)
{
    if (!reserve(4, 6))
        return;
    float nx = p2.x - p1.x;
    float ny = p2.y - p1.y;
    const float len = std::sqrt(nx * nx + ny * ny);
    // For two equal points the direction stays 0, which avoids a division by zero and yields a
    // quad without area.
    if (len > 0.0f) {
        nx /= len;
        ny /= len;
    }
    const float h = static_cast<float>(mPenSize) / 2.0f;
    nx *= h;
    ny *= h;
    const uint32_t b = mVertexCount;
    // The offset (ny, -nx) is square to the line. From (0,0) to (10,0) with pen size 2 the corners
    // are (0,-1), (0,1), (10,-1) and (10,1).
    writeVertex(b, p1.x + ny, p1.y - nx, 0.0f, mPenColor);
    writeVertex(b + 1, p1.x - ny, p1.y + nx, 0.0f, mPenColor);
    writeVertex(b + 2, p2.x + ny, p2.y - nx, 0.0f, mPenColor);
    writeVertex(b + 3, p2.x - ny, p2.y + nx, 0.0f, mPenColor);
    writeQuadIndices(b);
    commit(4, 6);
}

void QXShape::drawTriangle(const QXPoint& p1, const QXPoint& p2, const QXPoint& p3, bool filled)
{
    if (!filled) {
        // Each edge is a separate line through the virtual drawLine, so a derived class's lines
        // are used here too. Near the limits some edges can be dropped while others fit.
        drawLine(p1, p2);
        drawLine(p2, p3);
        drawLine(p3, p1);
        return;
    }
    if (!reserve(3, 3))
        return;
    const uint32_t b = mVertexCount;
    writeVertex(b, p1.x, p1.y, 0.0f, mPenColor);
    writeVertex(b + 1, p2.x, p2.y, 0.0f, mPenColor);
    writeVertex(b + 2, p3.x, p3.y, 0.0f, mPenColor);
    for (uint32_t k = 0; k < 3; ++k)
        writeIndex(mIndexCount + k, b + k);
    commit(3, 3);
}

void QXShape::drawRect(const QXPoint& p1, const QXPoint& p2, bool filled)
{
    if (!filled) {
        drawLine(QXPoint(p1.x, p1.y), QXPoint(p1.x, p2.y));
        drawLine(QXPoint(p1.x, p2.y), QXPoint(p2.x, p2.y));
        drawLine(QXPoint(p2.x, p2.y), QXPoint(p2.x, p1.y));
        drawLine(QXPoint(p2.x, p1.y), QXPoint(p1.x, p1.y));
        return;
    }
    drawColorRect(p1, p2, nullptr, nullptr, nullptr, nullptr);
}

void QXShape::drawColorRect(const QXPoint& p1, const QXPoint& p2, const QXColor* c1, const QXColor* c2,
                            const QXColor* c3, const QXColor* c4)
{
    if (!reserve(4, 6))
        return;
    const QXColor* colors[4] = {c1, c2, c3, c4};
    // The colours belong to the corners in this order: c1 at (p1.x, p1.y), c2 at (p1.x, p2.y), c3
    // at (p2.x, p1.y) and c4 at (p2.x, p2.y), the pairing writeQuadIndices expects.
    const float xs[4] = {p1.x, p1.x, p2.x, p2.x};
    const float ys[4] = {p1.y, p2.y, p1.y, p2.y};
    const uint32_t b = mVertexCount;
    for (uint32_t k = 0; k < 4; ++k) {
        if (colors[k]) {
            const float c[4] = {colors[k]->r, colors[k]->g, colors[k]->b, colors[k]->a};
            writeVertex(b + k, xs[k], ys[k], 0.0f, c);
        } else {
            writeVertex(b + k, xs[k], ys[k], 0.0f, mPenColor);
        }
    }
    writeQuadIndices(b);
    commit(4, 6);
}

void QXShape::drawCircle(const QXPoint& center, float radius, bool filled, int step)
{
    if (step <= 0)
        return;
    QXPoint first;
    QXPoint previous;
    bool started = false;
    // The default step of 6 gives 60 points from 0 to 354 degrees: 59 segments here and a closing
    // one after the loop.
    for (int a = 0; a < 360; a += step) {
        const float rad = static_cast<float>(a) * kPi / 180.0f;
        QXPoint point(center.x + radius * std::cos(rad), center.y + radius * std::sin(rad));
        if (!started) {
            first = point;
            started = true;
        } else if (filled) {
            drawTriangle(center, previous, point, true);
        } else {
            drawLine(previous, point);
        }
        previous = point;
    }
    // Joining back to the stored first point closes the circle even when step does not divide 360;
    // a step of 100 leaves a last segment of 60 degrees.
    if (filled)
        drawTriangle(center, previous, first, true);
    else
        drawLine(previous, first);
}

// The shape owns the buffer. Callers should fetch it again for each use, since growth, setSize and
// releaseGPU delete it.
QXVertexBuffer* QXShape::getVertexBuffer()
{
    if (mVertexCount == 0 || mVertices.empty())
        return nullptr;
    if (!mVertexBuffer) {
        QXContext* context = QXContext::instance;
        if (!context)
            return nullptr;
        mVertexBuffer = context->createVertexBuffer(static_cast<int>(mVertexCapacity), mFloatsPerVertex);
        if (!mVertexBuffer)
            return nullptr;
        // The first upload covers the full capacity; later ones send just the vertices in use,
        // which fit because reserve drops the buffer whenever the capacity changes.
        mVertexBuffer->upload(mVertices.data(), 0, static_cast<int>(mVertexCapacity));
        mVertexDirty = false;
    } else if (mVertexDirty) {
        mVertexBuffer->upload(mVertices.data(), 0, static_cast<int>(mVertexCount));
        mVertexDirty = false;
    }
    return mVertexBuffer;
}

// Follows getVertexBuffer with its own dirty flag, so either buffer can be rebuilt without the
// other. After a failed creation the next call tries again.
QXIndexBuffer* QXShape::getIndexBuffer()
{
    if (mIndexCount == 0 || mIndices.empty())
        return nullptr;
    if (!mIndexBuffer) {
        QXContext* context = QXContext::instance;
        if (!context)
            return nullptr;
        mIndexBuffer = context->createIndexBuffer(static_cast<int>(mIndexCapacity));
        if (!mIndexBuffer)
            return nullptr;
        mIndexBuffer->upload(mIndices.data(), 0, static_cast<int>(mIndexCapacity));
        mIndexDirty = false;
    } else if (mIndexDirty) {
        mIndexBuffer->upload(mIndices.data(), 0, static_cast<int>(mIndexCount));
        mIndexDirty = false;
    }
    return mIndexBuffer;
}

// A null mask skips the walk and removes the current one. If A is masked by B, then B.setMask(A)
// finds B as the next link after A and is refused.
bool QXShape::setMask(QXShape* mask)
{
    // Every link was checked when it was set, so a chain has no cycle but a
    // shape masking itself, where the walk ends.
    for (QXShape* link = mask; link && link != this; link = link->getMask()) {
        QXShape* next = link->getMask();
        if (next == this)
            return false;
        // A shape that masks itself would keep this loop going forever.
        if (next == link)
            break;
    }
    mMask = mask;
    return true;
}
