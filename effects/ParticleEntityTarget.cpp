#include "effects/ParticleEntityTarget.h"

#include "character/QXCharacterEffect.h"
#include "character/QXEffectPool.h"
#include "character/QXEntity.h"
#include "character/QXEntityPool.h"
#include "core/QXMatrix3D.h"
#include "core/QXUtils.h"

namespace particle_entity {

QXObj3D* make(const std::string& url, bool mesh)
{
    if (mesh)
        return QXEntityPool::instance()->get(url, true, false, 0);
    return QXEffectPool::obtain(url, false, false);
}

bool isModel(const QXObj3D* object)
{
    return object && object->isTypeAs(&QXEntity::sType);
}

void restart(QXObj3D* object)
{
    if (auto* entity = dynamic_cast<QXEntity*>(object)) {
        if (entity->animState.anim)
            entity->replayPlay();
    } else if (auto* effect = dynamic_cast<QXCharacterEffect*>(object)) {
        effect->replay();
    }
}

void setPaused(QXObj3D* object, bool paused)
{
    if (auto* entity = dynamic_cast<QXEntity*>(object)) {
        if (paused)
            entity->pausePlay();
        else
            entity->resumePlay();
    }
}

void setTextureWindow(QXObj3D* object, float offsetU, float offsetV, float tileU, float tileV)
{
    auto* entity = dynamic_cast<QXEntity*>(object);
    if (!entity)
        return;
    // Kept as the entity's own record: all four 0 would remove it.
    if (offsetU == 0.0f && offsetV == 0.0f && tileU == 0.0f && tileV == 0.0f) {
        entity->uvTransform.reset();
        return;
    }
    if (!entity->uvTransform)
        entity->uvTransform = std::make_unique<QXUVTransform>();
    entity->uvTransform->values[4] = offsetU;
    entity->uvTransform->values[5] = offsetV;
    entity->uvTransform->values[6] = tileU;
    entity->uvTransform->values[7] = tileV;
}

void updateRibbons(QXObj3D* object, const QXMatrix3D& systemWorld)
{
    auto* entity = dynamic_cast<QXEntity*>(object);
    if (!entity)
        return;
    QXMatrix3D m = entity->getTransformMatrix();
    m.append(systemWorld);
    entity->updateRibbons(nullptr, &m);
}

void giveBack(QXObj3D* object)
{
    if (auto* entity = dynamic_cast<QXEntity*>(object))
        QXEntityPool::instance()->recycle(entity);
    else if (auto* effect = dynamic_cast<QXCharacterEffect*>(object))
        QXEffectPool::recycle(effect);
    else if (object) {
        if (QXDisplayContainer* parent = object->getParent())
            parent->removeChild(object, true);
        else
            object->dispose();
    }
}

}  // namespace particle_entity
