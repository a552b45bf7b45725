/*
 * Holds a lamp's place in its scene, computes the light it adds at a point, and mirrors its fields
 * in a marker object. initWithScene() binds the scene and, in the editor, sets up the marker held
 * in obj; later field changes reach that marker only through update(). The light sums read just
 * the lamp's own fields, so they need neither scene nor marker. On the way out, both
 * detachForDelete() and the destructor take the lamp off its scene.
 */
#include "world/QXLamp.h"

#include <algorithm>
#include <cmath>

#include "character/QXEntity.h"
#include "core/QXLifetime.h"
#include "core/QXUtils.h"
#include "display/QXDisplayContainer.h"
#include "model/QXObj3D.h"
#include "world/QXSceneObjHost.h"

QX_DEFINE_TYPE(QXLamp, QXObject)

QXLamp::DestroyObservers& QXLamp::destroyObservers()
{
    // Allocated once and never deleted, so a lamp destroyed during static teardown still finds the
    // list.
    static auto* observers = new DestroyObservers;
    return *observers;
}

QXLamp::~QXLamp()
{
    destroyObservers().notify(this);
    leaveScene();
    // The marker belongs to the lamp: it leaves its layer and is deleted
    // here, once; nothing disposes it before.
    if (QXObj3D* marker = obj.get()) {
        obj = nullptr;
        if (QXDisplayContainer* parent = marker->getParent())
            parent->removeChild(marker, false);
        QXLifetime::free(marker);
    }
}

void QXLamp::detachForDelete()
{
    QXObject::detachForDelete();
    leaveScene();
}

void QXLamp::leaveScene()
{
    if (auto* scene = dynamic_cast<QXSceneObjHost*>(mScene.untilFreed()))
        scene->forgetRecord(this);
}

void QXLamp::recordObjectChanged(bool gone)
{
    // With gone set, the scene is told there is no marker, whatever obj still holds.
    if (auto* scene = dynamic_cast<QXSceneObjHost*>(mScene.get()))
        scene->recordEntityChanged(this, !gone && obj.get() != nullptr);
}

bool QXLamp::shines() const
{
    // Strength may be zero or negative here; range is an int and needs no finite test.
    return range > 0 && std::isfinite(strength) && std::isfinite(position.x) && std::isfinite(position.y) &&
           std::isfinite(position.z) && std::isfinite(color.r) && std::isfinite(color.g) && std::isfinite(color.b);
}

void QXLamp::addLight(const QXVector3& p, const QXVector3& n, float rgb[3]) const
{
    if (!shines())
        return;
    float lx = position.x - p.x, ly = position.y - p.y, lz = position.z - p.z;
    const float d = std::sqrt(lx * lx + ly * ly + lz * lz);
    const float r = static_cast<float>(range);
    // Written as a negation so that a nan distance, from a point that is not finite, also returns.
    if (!(d < r))
        return;
    // At distance 0 the direction stays zero, so facing becomes 0 and no division by zero occurs.
    if (d > 0.0f) {
        lx /= d;
        ly /= d;
        lz /= d;
    }
    const float facing = std::min(1.0f, std::max(0.0f, n.x * lx + n.y * ly + n.z * lz));
    // Range 50, distance 10, facing 0.5 and strength 2 give 0.8 * 0.5 * 2 = 0.8.
    const float f = (1.0f - d / r) * facing * strength;
    rgb[0] += color.r * f;
    rgb[1] += color.g * f;
    rgb[2] += color.b * f;
}

bool QXLamp::addCellLight(const QXVector3& p, float rgb[3]) const
{
    if (!shines())
        return false;
    const float dx = position.x - p.x, dy = position.y - p.y, dz = position.z - p.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float r = static_cast<float>(range);
    if (!(d < r))
        return false;
    // With no facing term, a cell right at the lamp gets the full strength.
    const float f = (1.0f - d / r) * strength;
    rgb[0] += color.r * f;
    rgb[1] += color.g * f;
    rgb[2] += color.b * f;
    return true;
}

float QXLamp::markerAlpha() const
{
    // Strength 10 gives 0.5; from 25 upwards it stays at 0.8.
    return std::min(strength / 50.0f, 0.5f) + 0.3f;
}

void QXLamp::initWithScene(QXObject* scene, QXDisplayContainer* lampLayer, bool editor)
{
    // Bound before the editor test, since leaveScene() and recordObjectChanged() need the scene
    // outside the editor too.
    mScene = scene;
    // A marker that is not the lamp's to own is let go, not adopted.
    if (!QXRecordObj::mayHold(obj.get(), scene))
        obj = nullptr;
    if (!editor)
        return;
    QXObj3D* marker = obj.get();
    if (!marker) {
        if (QXUtils::getPostfix(file) != ".mesh")
            return;
        marker = makeMarker();
    }
    marker->setIntData("lamp", 1);
    marker->touchable = false;
    marker->visible = false;
    marker->alpha = markerAlpha();
    if (lampLayer) {
        lampLayer->addChild(marker, -1);
        marker->bindBoneName.clear();
    }
}

QXObj3D* QXLamp::makeMarker()
{
    QXEntity* marker = QXEntity::createObj();
    obj = marker;
    marker->setLighting(false);
    marker->setDepthWrite(false);
    marker->setMesh(file, true);
    marker->name = name;
    marker->setPosition(position.x, position.y, position.z);
    // Range 50 is scale 1, so range 100 doubles the mesh.
    const float s = static_cast<float>(range) / 50.0f;
    marker->setScale(s, s, s);
    marker->setColor(color.r, color.g, color.b, 1.0f);
    return marker;
}

void QXLamp::update()
{
    QXObj3D* marker = obj.get();
    if (!marker || !mScene.get())
        return;
    // The mesh is not set again: a changed file does not reach an existing marker.
    marker->name = name;
    marker->setPosition(position.x, position.y, position.z);
    const float s = static_cast<float>(range) / 50.0f;
    marker->setScale(s, s, s);
    marker->setColor(color.r, color.g, color.b, 1.0f);
    marker->alpha = markerAlpha();
}
