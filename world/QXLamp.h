#pragma once

#include <string>

#include "core/QXColor.h"
#include "core/QXObject.h"
#include "core/QXSubscribers.h"
#include "core/QXVector3.h"
#include "core/QXWeakRef.h"
#include "world/QXRecordObj.h"

class QXObj3D;
class QXDisplayContainer;

// A point light of a scene. Lamps give no light at draw time: their light is
// baked into vertex colours (QXLampBake). In the editor a lamp shows a
// marker object.
class QXLamp : public QXObject, public QXRecordObj::Owner {
    QX_DECLARE_TYPE(QXLamp)
public:
    QXLamp() = default;
    // Deletes the marker once (when it is still alive).
    ~QXLamp() override;
    // A lamp deleted inside a callback leaves its scene's list at once, not
    // at the free: it is neither counted, handed out nor saved again.
    void detachForDelete() override;
    // Told of every record of this class as it is destroyed, before its
    // fields go (the script layer forgets the field values it handed out).
    using DestroyObservers = QXSubscribers<QXLamp*>;
    static DestroyObservers& destroyObservers();

    // Whether the lamp gives any light: a range above 0 and finite
    // position, colour and strength (a script can set any number; a lamp
    // that is not finite lights nothing rather than turning every colour it
    // reaches into nan).
    bool shines() const;
    // Adds this lamp's light at point p with unit normal n to rgb: falls to
    // nothing at range, nothing for a point facing away or standing on the
    // lamp.
    void addLight(const QXVector3& p, const QXVector3& n, float rgb[3]) const;
    // Adds the light without a normal (lamp-light cells); false when p lies
    // beyond the lamp's range (a lamp in range may still add nothing).
    bool addCellLight(const QXVector3& p, float rgb[3]) const;
    // Marker alpha: min(strength / 50, 0.5) + 0.3.
    float markerAlpha() const;
    // Binds the lamp to its scene. In the editor the lamp shows a marker: the
    // one set, or an entity made from a ".mesh" file, in the marker layer.
    // Outside the editor the lamp only lights bakes.
    void initWithScene(QXObject* scene, QXDisplayContainer* lampLayer, bool editor);
    // Pushes name, position, scale, colour and alpha onto the marker.
    void update();
    // Tells the scene, which finds its lamps by their markers.
    void recordObjectChanged(bool gone) override;
    QXObject* getScene() const { return mScene.get(); }

    std::string name;
    std::string file;
    QXVector3 position;
    QXColor color{1.0f, 1.0f, 1.0f, 1.0f};
    // Not counted: reads null once the marker is gone; the lamp deletes a
    // marker still alive with itself.
    QXRecordObj obj{this};
    int range = 50;
    float strength = 1.0f;

private:
    QXObj3D* makeMarker();
    // Out of the scene's list, also of a scene deleted in the same callback.
    void leaveScene();

    QXWeakRef<QXObject> mScene;
};
