#pragma once

#include <cstdint>
#include <string>

#include "core/QXEventDispatcher.h"
#include "core/QXMatrix3D.h"
#include "core/QXRectangle.h"
#include "display/QXDisplayName.h"

class QXDisplayContainer;
class QXRenderStateStack;

// Base of everything drawn: a 2D transform (position, scale, rotation about
// Z), a size, alpha, visibility, an optional clip and a draw-order key. The
// local matrix is rebuilt only after a transform value changed.
class QXDisplayObject : public QXEventDispatcher {
    QX_DECLARE_TYPE(QXDisplayObject)
public:
    QXDisplayObject() = default;
    // Takes itself out of its container's list.
    ~QXDisplayObject() override;
    // Leaves the parent's list without disposing.
    void detachForDelete() override;

    virtual float getWidth() { return width; }
    virtual void setWidth(float value) { width = value; }
    virtual float getHeight() { return height; }
    virtual void setHeight(float value) { height = value; }
    virtual void setPositionX(float value);
    virtual void setPositionY(float value);
    // A scale of 0 is ignored.
    virtual void setScaleX(float value);
    virtual void setScaleY(float value);
    virtual void setRotationZ(float degrees);
    // Scale, then rotation, then translation (row vectors).
    virtual const QXMatrix3D& getTransformMatrix();
    // Called on each visible child before its state is pushed.
    virtual void prepareRender() {}
    // Draws the object and its subtree from the top of the stack.
    virtual void render(QXRenderStateStack* stack) {}

    // Z scale that a 3D display object contributes to the render state; 1
    // for 2D objects.
    virtual float getRenderScaleZ() const { return 1.0f; }

    bool hasTweenProp(const QXTweenProp::Prop* prop) override;
    float getTweenProp(const QXTweenProp::Prop* prop) override;
    void setTweenProp(const QXTweenProp::Prop* prop, float value) override;

    const std::string& getName() const { return name; }
    void setName(const std::string& value) { name = value; }
    float getPositionX() const { return x; }
    float getPositionY() const { return y; }
    float getScaleX() const { return scaleX; }
    float getScaleY() const { return scaleY; }
    float getRotationZ() const { return rotationZ; }
    float getAlpha() const { return alpha; }
    void setAlpha(float value) { alpha = value; }
    bool isVisible() const { return visible; }
    void setVisible(bool value) { visible = value; }
    bool isTouchable() const { return touchable; }
    void setTouchable(bool value) { touchable = value; }
    QXDisplayContainer* getParent() const { return parent; }
    const QXRectangle& getClipRect() const { return clipRect; }
    void setClipRect(float clipX, float clipY, float clipWidth, float clipHeight);
    int getZOrder() const { return zOrder; }
    // Marks the parent for a re-sort when the value changes.
    void setZOrder(int value);
    void removeFromParent(bool disposeIt = false);

    // Changes reach the parent's index of its children by name.
    QXDisplayName name{this};
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotationZ = 0.0f;
    float alpha = 1.0f;
    bool visible = true;
    bool touchable = true;
    // Left out of drawing by the widget that placed it outside its window (a
    // long list's rows); unlike visible, never seen or set by scripts.
    bool culled = false;
    // Next to the flags above, so the record has no padding between them.
    bool transformDirty = false;
    bool transformChanged = false;
    // Set by the container that holds the object; not a counted reference.
    QXDisplayContainer* parent = nullptr;
    QXRectangle clipRect;
    int zOrder = 0;
    QXMatrix3D transform;

private:
    friend class QXDisplayContainer;
    // The parent's bookkeeping of where this object stands in its list: a
    // key that grows along the list (found again by a binary search after
    // earlier siblings left), and the index it was last seen at.
    mutable std::int64_t mSiblingKey = 0;
    mutable int mSiblingHint = -1;
    // The last walk of a container's children that reached this object.
    std::uint64_t mWalkMark = 0;
    // The levels of this object's subtree, kept up by the containers on
    // every add and removal: 0 for an object that is no container (a leaf,
    // one level for ever), 1 for an empty container.
    int mLevels = 0;
};
