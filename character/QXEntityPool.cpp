/*
 * Makes a fresh entity for each request and, on return, detaches or disposes it before queueing it
 * for deletion.
 */
#include "character/QXEntityPool.h"

#include "character/QXDefaultEntity.h"
#include "character/QXEntity.h"
#include "core/QXDisposePool.h"

QXEntityPool* QXEntityPool::instance()
{
    static QXEntityPool pool;
    return &pool;
}

QXEntity* QXEntityPool::get(const std::string& url, bool withAnimSet, bool defaultEntity, int priority)
{
    QXEntity* entity = defaultEntity ? QXDefaultEntity::createObj() : QXEntity::createObj();
    if (!entity)
        return nullptr;
    // Set before the mesh, so the priority is in place when setMesh receives the url.
    entity->setLoadPriority(priority);
    entity->setMesh(url, withAnimSet);
    return entity;
}

void QXEntityPool::recycle(QXEntity* entity)
{
    if (!entity)
        return;
    // Only an entity without a parent is disposed directly here.
    if (QXDisplayContainer* container = entity->getParent())
        container->removeChild(entity, true);
    else
        entity->dispose();
    // Movables are not auto-disposed: nobody else would delete it.
    QXDisposePool::instance()->add(entity);
}
