#include "world/QXSceneObj.h"
#include <cmath>

#include "display/QXDisplayContainer.h"
#include "model/QXObj3D.h"
#include "world/QXLamp.h"

QX_DEFINE_TYPE(QXSceneObj, QXObject)

bool QXSceneObj::sInitSceneTree = false;
bool QXSceneObj::sInitLightBake = true;

QXSceneObj::~QXSceneObj()
{
    if (QXObj3D* entity = obj.get()) {
        obj = nullptr;
        if (QXDisplayContainer* parent = entity->getParent())
            parent->removeChild(entity, false);
        delete entity;
    }
}

bool QXSceneObj::isFloor() const
{
    return name.find(".floor") != std::string::npos || name.rfind("floor_", 0) == 0;
}

void QXSceneObj::initWithScene(QXObject* scene, QXDisplayContainer* sceneObjLayer, bool editor)
{
    mScene = scene;
    mEditor = editor;
    if (!editor && isFloor())
        return;
    QXObj3D* entity = obj.get();
    if (!entity)
        return;
    entity->setIntData("type", type);
    entity->touchable = editor || type == OBJ_TRANSPARENT || type == OBJ_WALL;
    if (editor && sceneObjLayer) {
        sceneObjLayer->addChild(entity, -1);
        entity->bindBoneName.clear();
    }
}

void QXSceneObj::update()
{
    QXObj3D* entity = obj.get();
    if (!entity || !mScene.get())
        return;
    if (auto* switches = dynamic_cast<QXSceneEntitySwitches*>(entity)) {
        const bool lit = type != OBJ_SELFGLOW;
        switches->setLighting(lit);
        switches->setCameraLamp(lit);
        switches->setShowShadow(showShadow);
        switches->setReceiveShadow(receiveShadow);
        switches->setSpecular(specular);
        switches->setReflection(openReflection);
        switches->setSkin(0, texture);
        switches->setUVtransform(uvtrans);
    }
    entity->setIntData("type", type);
    entity->touchable = mEditor || type == OBJ_TRANSPARENT || type == OBJ_WALL;
    entity->name = name;
    entity->setPosition(position.x, position.y, position.z);
    entity->setRotation(rotate.x, rotate.y, rotate.z);
    entity->setScale(scale.x, scale.y, scale.z);
    entity->setColor(color.r, color.g, color.b, 1.0f);
}

void QXSceneObj::selectLamps(const std::vector<QXLamp*>& lamps, const QXVector3& c, float r)
{
    mLamps.clear();
    if (!takesBake())
        return;
    for (QXLamp* lamp : lamps) {
        if (!lamp)
            continue;
        const float dx = c.x - lamp->position.x, dy = c.y - lamp->position.y, dz = c.z - lamp->position.z;
        if (std::sqrt(dx * dx + dy * dy + dz * dz) <= r + static_cast<float>(lamp->range))
            mLamps.emplace_back(lamp);
    }
}
