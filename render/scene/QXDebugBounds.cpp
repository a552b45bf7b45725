#include "render/scene/QXDebugBounds.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/QXBoundBox.h"
#include "core/QXEvent.h"
#include "core/QXObjEvent.h"
#include "core/QXWeakRef.h"
#include "display/QXRenderStateStack.h"
#include "display/QXStage.h"
#include "model/QXObj3D.h"
#include "render/QXCamera.h"
#include "render/QXContext.h"
#include "render/QXDeclarationCache.h"
#include "render/QXDrawSetup.h"
#include "render/QXIndexBuffer.h"
#include "render/QXRenderContext.h"
#include "render/QXShaderConstants.h"
#include "render/QXShaderLibrary.h"
#include "render/QXVertexBuffer.h"

namespace {

constexpr int kVertexStage = 0;
// Position, colour, then the line's direction and half width in pixels.
constexpr int kFloatsPerVertex = 11;
constexpr float kHalfWidth = 1.0f;

struct VertexBufferRelease {
    void operator()(QXVertexBuffer* buffer) const
    {
        buffer->dispose();
        delete buffer;
    }
};
struct IndexBufferRelease {
    void operator()(QXIndexBuffer* buffer) const
    {
        buffer->dispose();
        delete buffer;
    }
};

}  // namespace

// The outlines of one object, rebuilt at each draw.
class QXDebugBounds::Shape {
public:
    QXWeakRef<QXObj3D> object;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    std::unique_ptr<QXVertexBuffer, VertexBufferRelease> vertexBuffer;
    std::unique_ptr<QXIndexBuffer, IndexBufferRelease> indexBuffer;
    int bufferVertices = 0;
    int bufferIndices = 0;
};

namespace {

using Shapes = std::map<QXObj3D*, QXDebugBounds::Shape>;

Shapes& debugShapes()
{
    static Shapes shapes;
    return shapes;
}

void onDebugBoundsOwnerDisposed(void* arg);

QXFunction disposeListener()
{
    return QXFunction::fromFunction(&onDebugBoundsOwnerDisposed);
}

void onDebugBoundsOwnerDisposed(void* arg)
{
    QXEvent* event = static_cast<QXEvent*>(arg);
    QXEventDispatcher* target = event ? event->getTarget() : nullptr;
    if (!target)
        return;
    target->removeEventListener(QXObjEvent::OBJ_DISPOSE, disposeListener());
    auto& shapes = debugShapes();
    for (auto it = shapes.begin(); it != shapes.end(); ++it) {
        if (static_cast<QXEventDispatcher*>(it->first) == target) {
            shapes.erase(it);
            return;
        }
    }
}

// Shapes of objects deleted without their dispose: nothing announced their
// end, and their device buffers would stay until the address came back.
void forgetDeadShapes(Shapes& shapes)
{
    for (auto it = shapes.begin(); it != shapes.end();) {
        if (!it->second.object.get())
            it = shapes.erase(it);
        else
            ++it;
    }
}

void addSegment(QXDebugBounds::Shape& shape, const QXVector3& a, const QXVector3& b, const float colour[4])
{
    const QXVector3 d(b.x - a.x, b.y - a.y, b.z - a.z);
    const uint16_t first = static_cast<uint16_t>(shape.vertices.size() / kFloatsPerVertex);
    const QXVector3* ends[4] = {&a, &a, &b, &b};
    const float widths[4] = {kHalfWidth, -kHalfWidth, kHalfWidth, -kHalfWidth};
    for (int i = 0; i < 4; ++i) {
        const float vertex[kFloatsPerVertex] = {ends[i]->x, ends[i]->y, ends[i]->z, colour[0], colour[1], colour[2],
                                                colour[3],  d.x,        d.y,        d.z,       widths[i]};
        shape.vertices.insert(shape.vertices.end(), vertex, vertex + kFloatsPerVertex);
    }
    const uint16_t quad[6] = {first,
                              static_cast<uint16_t>(first + 1),
                              static_cast<uint16_t>(first + 2),
                              static_cast<uint16_t>(first + 1),
                              static_cast<uint16_t>(first + 3),
                              static_cast<uint16_t>(first + 2)};
    shape.indices.insert(shape.indices.end(), quad, quad + 6);
}

}  // namespace

namespace QXDebugBounds {

Shape& begin(QXObj3D* object)
{
    auto& shapes = debugShapes();
    auto found = shapes.find(object);
    // An entry left by an object deleted without its dispose.
    if (found != shapes.end() && found->second.object.get() != object) {
        shapes.erase(found);
        found = shapes.end();
    }
    if (found == shapes.end()) {
        forgetDeadShapes(shapes);
        found = shapes.emplace(object, Shape()).first;
        found->second.object = object;
        object->addEventListener(QXObjEvent::OBJ_DISPOSE, disposeListener());
    }
    Shape& shape = found->second;
    shape.vertices.clear();
    shape.indices.clear();
    if (!object->axisBox.empty) {
        QXBoundBox own;
        own.setBox(object->axisBox);
        const float white[4] = {1.0f, 1.0f, 1.0f, 0.5f};
        addOutline(shape, own, white);
    }
    return shape;
}

// The twelve edges of a box whose corner k takes the maximum on axis b
// where bit b of k is set.
void addOutline(Shape& shape, const QXBoundBox& box, const float colour[4])
{
    for (int k = 0; k < 8; ++k) {
        for (int bit = 1; bit < 8; bit <<= 1) {
            if (!(k & bit))
                addSegment(shape, box.corner(k), box.corner(k | bit), colour);
        }
    }
}

void draw(Shape& shape, QXRenderStateStack* stack)
{
    QXContext* context = QXContext::instance;
    const int vertexCount = static_cast<int>(shape.vertices.size() / kFloatsPerVertex);
    const int indexCount = static_cast<int>(shape.indices.size());
    if (!context || vertexCount == 0 || vertexCount > 65535)
        return;
    if (!shape.vertexBuffer || shape.bufferVertices != vertexCount) {
        shape.vertexBuffer.reset(context->createVertexBuffer(vertexCount, kFloatsPerVertex));
        shape.bufferVertices = vertexCount;
    }
    if (!shape.indexBuffer || shape.bufferIndices != indexCount) {
        shape.indexBuffer.reset(context->createIndexBuffer(indexCount));
        shape.bufferIndices = indexCount;
    }
    if (!shape.vertexBuffer || !shape.indexBuffer)
        return;
    shape.vertexBuffer->upload(shape.vertices.data(), 0, vertexCount);
    shape.indexBuffer->upload(shape.indices.data(), 0, indexCount);

    stack->drawCalls += 1;
    if (!setupDraw(PROGRAM_LINE + 1, QXRenderContext::BLEND_NORMAL, QXContext::CULL_NONE, false, false, false, false,
                   false))
        return;
    QXMatrix3D mvp;
    QXMatrix3D::multiply(stack->current().matrix, QXCamera::getRenderCamera().viewProjectionMatrix(), mvp);
    context->setProgramMatrix(kVertexStage, CONST_MVP_MATRIX, &mvp, 0);
    QXStage* stage = QXStage::instance();
    const float sw = stage && stage->getWidth() > 0 ? stage->getWidth() : 1.0f;
    const float sh = stage && stage->getHeight() > 0 ? stage->getHeight() : 1.0f;
    const float scale[4] = {2.0f / sw, 2.0f / sh, 0.0f, 0.0f};
    context->setProgramVectors(kVertexStage, CONST_SCREEN_SCALE, scale, 1);
    const float colour[4] = {1.0f, 1.0f, 1.0f, stack->current().alpha};
    context->setProgramVectors(kVertexStage, CONST_ACOLOR, colour, 1);
    context->setDeclaration(QXDeclarationCache::instance()->getDeclaration(31));
    context->bindVertexBuffer(shape.vertexBuffer.get(), 0);
    stack->triangles += indexCount / 3;
    context->drawIndexed(shape.indexBuffer.get(), 0, indexCount / 3);
}

void drawObject(QXObj3D* object, QXRenderStateStack* stack)
{
    if (object)
        draw(begin(object), stack);
}

int shapeCount()
{
    int alive = 0;
    for (auto& entry : debugShapes()) {
        if (entry.second.object.get())
            ++alive;
    }
    return alive;
}

int segmentCount(QXObj3D* object)
{
    auto found = debugShapes().find(object);
    if (found == debugShapes().end() || found->second.object.get() != object)
        return 0;
    return static_cast<int>(found->second.indices.size() / 6);
}

}  // namespace QXDebugBounds
