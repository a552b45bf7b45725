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

// The outlines of one object (rebuilt at each draw) or of one source
// (built once): device buffers, and the lines only while they wait for them.
class QXDebugBounds::Shape {
public:
    QXWeakRef<QXObject> owner;
    int version = 0;
    // Emptied and not yet sent: the lines below go to the device at the
    // next draw, and are let go then.
    bool unsent = true;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    std::unique_ptr<QXVertexBuffer, VertexBufferRelease> vertexBuffer;
    std::unique_ptr<QXIndexBuffer, IndexBufferRelease> indexBuffer;
    int bufferVertices = 0;
    int bufferIndices = 0;
    // What the buffers hold for drawing (0 when nothing was sent).
    int sentIndices = 0;
    // Segments drawn at the last draw, with the shape drawn with it.
    int drawnSegments = 0;
};

namespace {

using Shapes = std::map<QXObject*, QXDebugBounds::Shape>;

Shapes& debugShapes()
{
    static Shapes shapes;
    return shapes;
}

Shapes& sharedShapes()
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
    debugShapes().erase(static_cast<QXObject*>(target));
}

// Shapes of owners deleted without their dispose (and of sources, which
// announce nothing): their device buffers would stay until the address came
// back.
void forgetDeadShapes(Shapes& shapes)
{
    for (auto it = shapes.begin(); it != shapes.end();) {
        if (!it->second.owner.get())
            it = shapes.erase(it);
        else
            ++it;
    }
}

// The entry of owner in shapes, made (after the dead ones go) when missing
// or left by an earlier owner at the same address; made tells which.
QXDebugBounds::Shape& entryOf(Shapes& shapes, QXObject* owner, bool* made)
{
    auto found = shapes.find(owner);
    if (found != shapes.end() && found->second.owner.get() != owner) {
        shapes.erase(found);
        found = shapes.end();
    }
    *made = found == shapes.end();
    if (*made) {
        forgetDeadShapes(shapes);
        found = shapes.emplace(owner, QXDebugBounds::Shape()).first;
        found->second.owner = owner;
    }
    return found->second;
}

void empty(QXDebugBounds::Shape& shape)
{
    shape.vertices.clear();
    shape.indices.clear();
    shape.unsent = true;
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

// The lines waiting in the shape go to its buffers (made again only when
// their size changes), and the memory they took is given back.
void send(QXDebugBounds::Shape& shape, QXContext* context)
{
    const int vertexCount = static_cast<int>(shape.vertices.size() / kFloatsPerVertex);
    const int indexCount = static_cast<int>(shape.indices.size());
    shape.unsent = false;
    shape.sentIndices = 0;
    if (vertexCount > 0 && vertexCount <= 65535) {
        if (!shape.vertexBuffer || shape.bufferVertices != vertexCount) {
            shape.vertexBuffer.reset(context->createVertexBuffer(vertexCount, kFloatsPerVertex));
            shape.bufferVertices = vertexCount;
        }
        if (!shape.indexBuffer || shape.bufferIndices != indexCount) {
            shape.indexBuffer.reset(context->createIndexBuffer(indexCount));
            shape.bufferIndices = indexCount;
        }
        if (shape.vertexBuffer && shape.indexBuffer) {
            shape.vertexBuffer->upload(shape.vertices.data(), 0, vertexCount);
            shape.indexBuffer->upload(shape.indices.data(), 0, indexCount);
            shape.sentIndices = indexCount;
        }
    }
    std::vector<float>().swap(shape.vertices);
    std::vector<uint16_t>().swap(shape.indices);
}

void drawLines(QXDebugBounds::Shape& shape, QXRenderStateStack* stack, QXContext* context)
{
    const int indexCount = shape.sentIndices;
    if (indexCount == 0)
        return;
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

}  // namespace

namespace QXDebugBounds {

Shape& begin(QXObj3D* object)
{
    bool made = false;
    Shape& shape = entryOf(debugShapes(), object, &made);
    if (made)
        object->addEventListener(QXObjEvent::OBJ_DISPOSE, disposeListener());
    empty(shape);
    if (!object->axisBox.empty) {
        QXBoundBox own;
        own.setBox(object->axisBox);
        const float white[4] = {1.0f, 1.0f, 1.0f, 0.5f};
        addOutline(shape, own, white);
    }
    return shape;
}

Shape& shared(QXObject* source, int version, bool* fresh)
{
    bool made = false;
    Shape& shape = entryOf(sharedShapes(), source, &made);
    *fresh = made || shape.version != version;
    if (*fresh) {
        shape.version = version;
        empty(shape);
    }
    return shape;
}

// The twelve edges of a box whose corner k takes the maximum on axis b
// where bit b of k is set.
bool addOutline(Shape& shape, const QXBoundBox& box, const float colour[4])
{
    if (outlineCount(shape) >= kMaxOutlines)
        return false;
    for (int k = 0; k < 8; ++k) {
        for (int bit = 1; bit < 8; bit <<= 1) {
            if (!(k & bit))
                addSegment(shape, box.corner(k), box.corner(k | bit), colour);
        }
    }
    return true;
}

int outlineCount(const Shape& shape)
{
    return static_cast<int>(shape.vertices.size() / (kFloatsPerVertex * kVerticesPerOutline));
}

void draw(Shape& shape, QXRenderStateStack* stack, Shape* with)
{
    QXContext* context = QXContext::instance;
    if (!context)
        return;
    int segments = 0;
    for (Shape* part : {&shape, with}) {
        if (!part)
            continue;
        if (part->unsent)
            send(*part, context);
        drawLines(*part, stack, context);
        segments += part->sentIndices / 6;
    }
    shape.drawnSegments = segments;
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
        if (entry.second.owner.get())
            ++alive;
    }
    return alive;
}

int segmentCount(QXObj3D* object)
{
    auto found = debugShapes().find(object);
    if (found == debugShapes().end() || found->second.owner.get() != object)
        return 0;
    return found->second.drawnSegments;
}

int sharedCount()
{
    int alive = 0;
    for (auto& entry : sharedShapes()) {
        if (entry.second.owner.get())
            ++alive;
    }
    return alive;
}

}  // namespace QXDebugBounds
