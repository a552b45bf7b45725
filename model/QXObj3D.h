#pragma once

#include <map>
#include <string>

#include "core/QXAxisBox.h"
#include "core/QXBoundBox.h"
#include "core/QXColor.h"
#include "core/QXMatrix3D.h"
#include "core/QXWeakRef.h"
#include "model/QXSprite3D.h"

struct QXRay;
struct QXVector4;

// Base of every object of the 3D world: a tint, a local box with its world
// corners, the world matrix seen at the last render, attachment to a bone
// of the parent by name, named integers, a ray test, and OBJ_DISPOSE before
// its children are disposed.
class QXObj3D : public QXSprite3D {
    QX_DECLARE_TYPE(QXObj3D)
public:
    QXObj3D() = default;

    // OBJ_DISPOSE, then the container's dispose.
    void dispose() override;
    // The local matrix, the external one, both (formed in one shared matrix,
    // valid until the next such call), or the identity.
    const QXMatrix3D& getTransformMatrix() override;
    // Captures the render state's matrix, marks the bound box stale, then
    // renders the children.
    void render(QXRenderStateStack* stack) override;

    virtual QXAxisBox& getAxisBox() { return axisBox; }
    // 0 for an empty box, else its top.
    virtual float getBoxHeight();
    // False for an invisible or untouchable object; otherwise the ray
    // against the world corners, the hit written into result.
    virtual bool intersectRay(const QXRay& ray, QXVector4* result);
    virtual int setFrameID(int frame) { return 0; }
    virtual void playNextAnim() {}
    virtual int effectFinished(QXObject* effect) { return 0; }

    void setColor(float r, float g, float b, float a);
    // 0xRRGGBB; alpha unchanged.
    void setColorRGB(uint32_t rgb);
    QXColor& getColor() { return color; }
    // The world corners, rebuilt first when stale and the box is not empty.
    QXBoundBox& getBoundBox();
    QXMatrix3D& getWorldMatrix() { return worldMatrix; }
    void setShowBounds(bool on) { showBounds = on; }
    bool isInited() const { return inited; }
    // 0 for a name never stored; the map is not changed.
    int getIntData(const std::string& key) const;
    void setIntData(const std::string& key, int value) { intData[key] = value; }
    // Adds this object to parent at index (-1 appends) and records the bone
    // it follows; nothing at all without a parent.
    void setBindParent(QXDisplayContainer* parent, const std::string& boneName = "", int index = -1);
    // Records the parent bone this object follows ("" follows the parent).
    void setBindBone(const std::string& boneName);

    // The matrix this object follows, owned by owner (particle and effect
    // code); it reads null once the owner is gone.
    void setExternalMatrix(const QXMatrix3D* matrix, QXObject* matrixOwner);
    const QXMatrix3D* getExternalMatrix() const { return mExternalOwner ? mExternalMatrix : nullptr; }

    QXObj3D* getOwner() const { return owner.get(); }

    QXAxisBox axisBox;
    QXBoundBox boundBox;
    QXColor color{1.0f, 1.0f, 1.0f, 1.0f};
    bool boundBoxStale = false;
    // The object this one belongs to (a character's part, an effect); not owned.
    QXWeakRef<QXObj3D> owner;
    bool showBounds = false;
    bool useLocalMatrix = true;
    std::string bindBoneName;
    QXMatrix3D worldMatrix;
    bool inited = false;
    std::map<std::string, int> intData;

private:
    const QXMatrix3D* mExternalMatrix = nullptr;
    QXWeakRef<QXObject> mExternalOwner;
};
