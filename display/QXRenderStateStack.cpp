#include "display/QXRenderStateStack.h"

#include "display/QXDisplayDevice.h"
#include "display/QXDisplayObject.h"

namespace {

// 3D display objects start a fresh world matrix under 2D parents; a plain
// shape and a fixed-width 2D shape are drawn as 2D although their classes
// derive from the 3D base.
bool isThreeD(const QXDisplayObject* child)
{
    // Kept once found: a lookup made before the 3D library registered its
    // types must not stand for good.
    static const QXObject::Type* sprite3D = nullptr;
    static const QXObject::Type* shape = nullptr;
    static const QXObject::Type* shapeFixed = nullptr;
    if (!sprite3D)
        sprite3D = QXObject::TYPE("QXSprite3D");
    if (!shape)
        shape = QXObject::TYPE("QXShape");
    if (!shapeFixed)
        shapeFixed = QXObject::TYPE("QXShapeFixed");
    if (!sprite3D)
        return false;
    const QXObject::Type* type = child->getType();
    if ((shape && type == shape) || (shapeFixed && type == shapeFixed))
        return false;
    return child->isTypeAs(sprite3D);
}

}  // namespace

void QXRenderStateStack::push(QXDisplayObject* child)
{
    // Growth may move the storage: take no reference before it.
    if (static_cast<std::size_t>(depth) + 1 >= entries.size())
        entries.emplace_back();
    const QXRenderState& parentState = entries[static_cast<std::size_t>(depth)];
    ++depth;
    QXRenderState& state = entries[static_cast<std::size_t>(depth)];

    bool threeD = isThreeD(child);
    if (!parentState.in3D && threeD) {
        state.matrix.identity();
        state.in3D = true;
    } else {
        state.matrix = parentState.matrix;
        state.in3D = parentState.in3D;
    }
    // An object never moved, scaled or rotated contributes nothing.
    if (child->transformDirty || child->transformChanged)
        state.matrix.prepend(child->getTransformMatrix());

    state.alpha = child->alpha != 1.0f ? parentState.alpha * child->alpha : parentState.alpha;
    float scaleZ = threeD ? child->getRenderScaleZ() : 1.0f;
    state.scaleZ = scaleZ != 1.0f ? parentState.scaleZ * scaleZ : parentState.scaleZ;
    state.rotation = child->rotationZ != 0.0f ? parentState.rotation + child->rotationZ : parentState.rotation;

    if (!child->clipRect.empty) {
        // Only the translation moves the clip; scale and rotation do not.
        state.clip = child->clipRect;
        state.clip.x += state.matrix.m[12];
        state.clip.y += state.matrix.m[13];
        state.clip.empty = false;
        state.clipEmpty = false;
        if (!parentState.clipEmpty)
            parentState.clip.intersection(state.clip, state.clip);
    } else {
        state.clip = parentState.clip;
        state.clipEmpty = parentState.clipEmpty;
    }
    QXDisplayDevice::setScissor(state.clipEmpty ? nullptr : &state.clip);
}
