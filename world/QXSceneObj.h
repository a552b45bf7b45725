#pragma once

#include <string>
#include <vector>

#include "core/QXColor.h"
#include "core/QXObject.h"
#include "core/QXVector3.h"
#include "core/QXWeakRef.h"

class QXDisplayContainer;
class QXLamp;
class QXObj3D;

// The switches of a mesh entity a scene object drives. Implemented by the
// characters' entity class; an object without it takes only the generic
// part of update (name, transform, colour, "type", touchable).
class QXSceneEntitySwitches {
public:
    virtual ~QXSceneEntitySwitches() = default;
    virtual void setLighting(bool on) = 0;
    virtual void setCameraLamp(bool on) = 0;
    virtual void setShowShadow(bool on) = 0;
    virtual void setReceiveShadow(bool on) = 0;
    virtual void setSpecular(bool on) = 0;
    virtual void setReflection(bool on) = 0;
    virtual void setSkin(int id, const std::string& material) = 0;
    virtual void setUVtransform(const std::string& values) = 0;
};

// One mesh placed in a scene, with the switches, material, transform and
// colour of the entity that draws it.
class QXSceneObj : public QXObject {
    QX_DECLARE_TYPE(QXSceneObj)
public:
    static constexpr int OBJ_NORMAL = 0;
    static constexpr int OBJ_TRANSPARENT = 1;
    static constexpr int OBJ_WALL = 2;
    static constexpr int OBJ_SELFGLOW = 3;

    QXSceneObj() = default;
    // Deletes the entity once (when it is still alive).
    ~QXSceneObj() override;

    // Floor records build no entity outside the editor.
    bool isFloor() const;
    // Whether lamps light this object: never for OBJ_SELFGLOW.
    bool takesBake() const { return openBake && type != OBJ_SELFGLOW; }
    // Binds the record to its scene; an entity already set is given "type"
    // and its touchable flag and joins the editor layer.
    void initWithScene(QXObject* scene, QXDisplayContainer* sceneObjLayer, bool editor);
    // Pushes the fields onto the entity (nothing without entity or scene).
    void update();
    // Lamps of lamps whose range reaches a box of centre c and radius r.
    void selectLamps(const std::vector<QXLamp*>& lamps, const QXVector3& c, float r);
    QXObject* getScene() const { return mScene.get(); }

    static bool sInitSceneTree;
    static bool sInitLightBake;

    std::string name;
    int type = OBJ_NORMAL;
    bool specular = false;
    bool showShadow = false;
    bool receiveShadow = true;
    bool openReflection = false;
    bool openBake = true;
    std::string file;
    std::string texture;
    std::string uvtrans;
    QXVector3 position;
    QXVector3 rotate;
    QXVector3 scale{1.0f, 1.0f, 1.0f};
    QXColor color{1.0f, 1.0f, 1.0f, 1.0f};
    // Not counted: reads null once the entity is gone; the record deletes an
    // entity still alive with itself.
    QXWeakRef<QXObj3D> obj;
    std::vector<QXWeakRef<QXLamp>> mLamps;

private:
    QXWeakRef<QXObject> mScene;
    bool mEditor = false;
};
