/*
 * Turns one placed-mesh record into a live entity and keeps the scene's collision tree, lamp light
 * and loading count in step with it. Work runs in stages: initWithScene makes or adopts the
 * entity, onEntityMesh places it and chooses lamps, and meshLoaded adds triangles and bakes light,
 * each stage running at once or from a one-shot listener. A second set of listeners, driven by
 * recount, serves only the count reported to the scene. initWithScene has to come first, because
 * placing, filling and baking all reach the scene through mScene.
 */
#include "world/QXSceneObj.h"

#include <algorithm>
#include <cmath>

#include "character/QXEntity.h"
#include "core/QXEvent.h"
#include "core/QXLifetime.h"
#include "core/QXObjEvent.h"
#include "core/QXUtils.h"
#include "display/QXDisplayContainer.h"
#include "model/QXChunk.h"
#include "model/QXMesh.h"
#include "model/QXMovable.h"
#include "model/QXObj3D.h"
#include "model/QXRenderChunk.h"
#include "world/QXLamp.h"
#include "world/QXOctree.h"
#include "world/QXSceneObjHost.h"
#include "world/QXSceneTree.h"

QX_DEFINE_TYPE(QXSceneObj, QXObject)

bool QXSceneObj::sInitSceneTree = false;
// With these defaults an arriving mesh is baked if a lamp reaches it, but its triangles go into no
// tree.
bool QXSceneObj::sInitLightBake = true;

namespace {

QXVector3 transformPoint(const QXMatrix3D& m, float x, float y, float z)
{
    // Elements 12 to 14 hold the translation: with no rotation or scale and a translation of (10,
    // 0, 0), the point (1, 2, 3) becomes (11, 2, 3).
    return QXVector3(x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12], x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13],
                     x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14]);
}

// The normal under the matrix without its translation, unit length unless
// it has none.
QXVector3 transformNormal(const QXMatrix3D& m, float x, float y, float z)
{
    QXVector3 n(x * m.m[0] + y * m.m[4] + z * m.m[8], x * m.m[1] + y * m.m[5] + z * m.m[9],
                x * m.m[2] + y * m.m[6] + z * m.m[10]);
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Scaling stretches the normal, so it is brought back to length 1: under a uniform scale of 2,
    // (0, 0, 1) becomes (0, 0, 2) and then (0, 0, 1). The test avoids a division by zero.
    if (len != 0.0f)
        n.setVal(n.x / len, n.y / len, n.z / len);
    return n;
}

}  // namespace

QXSceneObj::DestroyObservers& QXSceneObj::destroyObservers()
{
    // Allocated on first use and kept for the life of the process, so a record destroyed during
    // static destruction still finds the list.
    static auto* observers = new DestroyObservers;
    return *observers;
}

QXSceneObj::~QXSceneObj()
{
    // Observers come first, while every field can still be read. The scene, the count and the
    // listeners are then released before the entity is freed, so no callback reaches a
    // half-destroyed record.
    destroyObservers().notify(this);
    leaveScene();
    stopCounting();
    stopListening();
    if (QXObj3D* entity = obj.get()) {
        // The link is cleared before the entity leaves its parent, so code run by the removal or
        // the free cannot reach the entity through this record.
        obj = nullptr;
        if (QXDisplayContainer* parent = entity->getParent())
            parent->removeChild(entity, false);
        QXLifetime::free(entity);
    }
}

void QXSceneObj::detachForDelete()
{
    QXObject::detachForDelete();
    // The destructor calls leaveScene again, so forgetRecord has to accept a record it has already
    // dropped.
    leaveScene();
}

void QXSceneObj::leaveScene()
{
    if (auto* scene = dynamic_cast<QXSceneObjHost*>(mScene.untilFreed()))
        scene->forgetRecord(this);
}

void QXSceneObj::stopListening()
{
    // Removal works by naming the same method that was added. The counting listeners use other
    // methods and stay in place, which matters because whenMeshLoaded calls this on records that
    // are being counted.
    if (QXMesh* mesh = mWaitedMesh.get())
        mesh->removeEventListener(QXObjEvent::OBJ_LOADED, QXFunction::fromMethod(this, &QXSceneObj::onMeshLoaded));
    mWaitedMesh = nullptr;
    if (QXObj3D* entity = obj.get())
        entity->removeEventListener(QXObjEvent::ENT_LOAD_MESH, QXFunction::fromMethod(this, &QXSceneObj::onEntityMesh));
}

void QXSceneObj::startCounting(QXSceneObjHost* scene)
{
    if (mCountedIn == scene)
        return;
    // Moving to another host first takes back what the old one was told: a loaded record sends
    // (-1, -1) there, and recount then sends (1, 1) to the new host.
    stopCounting();
    // A plain pointer, not a weak one: the host has to call stopCounting before it goes away.
    mCountedIn = scene;
    recount();
}

void QXSceneObj::stopCounting()
{
    // Gives back exactly what was reported, as the two flags remember it. A second call finds no
    // host and reports nothing.
    if (mCountedIn)
        mCountedIn->recordProgress(mCountsTotal ? -1 : 0, mCountsLoaded ? -1 : 0);
    mCountedIn = nullptr;
    mCountsTotal = false;
    mCountsLoaded = false;
    dropCountListeners(false);
}

void QXSceneObj::recordObjectChanged(bool gone)
{
    recount(gone);
}

void QXSceneObj::dropCountListeners(bool entityGone)
{
    // A destroyed entity takes its listeners with it.
    if (QXObj3D* entity = mCountedEntity.get(); entity && !entityGone)
        entity->removeEventListener(QXObjEvent::ENT_LOAD_MESH,
                                    QXFunction::fromMethod(this, &QXSceneObj::onCountedEntityMesh));
    // The mesh below is handled whatever entityGone says: it can outlive the entity, and its
    // listener would still point at this record.
    mCountedEntity = nullptr;
    if (QXMesh* mesh = mCountedMesh.get())
        mesh->removeEventListener(QXObjEvent::OBJ_LOADED,
                                  QXFunction::fromMethod(this, &QXSceneObj::onCountedMeshLoaded));
    mCountedMesh = nullptr;
}

// Compares the present state with what was last reported and sends the host only the difference,
// so it can run at any time and as often as wanted.
void QXSceneObj::recount(bool gone)
{
    if (!mCountedIn) {
        dropCountListeners(gone);
        return;
    }
    // A gone entity is in the middle of its destruction and must not be touched. Treating it as
    // null makes everything below read as no entity and no mesh.
    QXObj3D* entity = gone ? nullptr : obj.get();
    auto* movable = dynamic_cast<QXMovable*>(entity);
    // The entity is heard from each time its mesh arrives (a new mesh set on
    // it arrives the same way).
    if (gone || mCountedEntity.get() != movable) {
        if (QXObj3D* old = mCountedEntity.get(); old && !gone)
            old->removeEventListener(QXObjEvent::ENT_LOAD_MESH,
                                     QXFunction::fromMethod(this, &QXSceneObj::onCountedEntityMesh));
        mCountedEntity = movable;
        if (movable)
            movable->addEventListener(QXObjEvent::ENT_LOAD_MESH,
                                      QXFunction::fromMethod(this, &QXSceneObj::onCountedEntityMesh));
    }
    QXMesh* mesh = movable ? movable->getMesh() : nullptr;
    const bool loaded = mesh && mesh->isLoaded();
    // A mesh still being read is heard from when it has been.
    QXMesh* waited = mesh && !loaded ? mesh : nullptr;
    // Follows a change of mesh: the listener leaves the old one and joins the new one only if that
    // is still being read.
    if (mCountedMesh.get() != waited) {
        if (QXMesh* old = mCountedMesh.get())
            old->removeEventListener(QXObjEvent::OBJ_LOADED,
                                     QXFunction::fromMethod(this, &QXSceneObj::onCountedMeshLoaded));
        mCountedMesh = waited;
        if (waited)
            waited->addEventListener(QXObjEvent::OBJ_LOADED,
                                     QXFunction::fromMethod(this, &QXSceneObj::onCountedMeshLoaded));
    }
    // An entity that is not a QXMovable has no mesh to ask here, so it adds to the total but not
    // to the loaded part.
    const bool counts = entity != nullptr;
    const bool done = counts && loaded;
    // An entity with an unread mesh gives changes of 1 and 0, the finished read gives 0 and 1, and
    // losing the entity gives -1 and -1.
    const int countedChange = (counts ? 1 : 0) - (mCountsTotal ? 1 : 0);
    const int loadedChange = (done ? 1 : 0) - (mCountsLoaded ? 1 : 0);
    // Stored before the host is called, so a recount started from within those calls sees no
    // difference and does not report twice.
    mCountsTotal = counts;
    mCountsLoaded = done;
    if (countedChange != 0)
        mCountedIn->recordEntityChanged(this, counts);
    if (countedChange != 0 || loadedChange != 0)
        mCountedIn->recordProgress(countedChange, loadedChange);
}

void QXSceneObj::onCountedEntityMesh(void*)
{
    recount();
}

void QXSceneObj::onCountedMeshLoaded(void* arg)
{
    // One-shot: the listener takes itself off the mesh that sent the event.
    if (auto* event = static_cast<QXEvent*>(arg)) {
        if (event->target)
            event->target->removeEventListener(event->type,
                                               QXFunction::fromMethod(this, &QXSceneObj::onCountedMeshLoaded));
    }
    // Forgotten before recounting, so recount listens again should the mesh still read as not
    // loaded.
    mCountedMesh = nullptr;
    recount();
}

QXSceneObjHost* QXSceneObj::host() const
{
    return dynamic_cast<QXSceneObjHost*>(mScene.get());
}

bool QXSceneObj::isFloor() const
{
    // Matches ".floor" anywhere but "floor_" only at the start: "a.floor1" and "floor_2" are
    // floors, "my_floor_2" is not.
    return name.find(".floor") != std::string::npos || name.rfind("floor_", 0) == 0;
}

void QXSceneObj::initWithScene(QXObject* scene, QXDisplayContainer* sceneObjLayer, bool editor)
{
    // Both are set before anything else, as applyFields reads mEditor and onEntityMesh finds the
    // scene through mScene.
    mScene = scene;
    mEditor = editor;
    // An object that is not the record's to own is let go, not adopted.
    if (!QXRecordObj::mayHold(obj.get(), scene))
        obj = nullptr;
    if (!editor && isFloor())
        return;
    QXObj3D* entity = obj.get();
    if (entity) {
        // An adopted entity keeps its own name, transform and colour here; the record's values
        // reach it only through update.
        entity->setIntData("type", type);
        entity->touchable = editor || type == OBJ_TRANSPARENT || type == OBJ_WALL;
    } else {
        if (QXUtils::getPostfix(file) != ".mesh")
            return;
        makeEntity();
        // Read back through obj because setMesh can run listeners, and one of them may have
        // removed the entity.
        entity = obj.get();
        if (!entity)
            return;
    }
    attachEntity(entity, sceneObjLayer);
}

void QXSceneObj::makeEntity()
{
    QXEntity* entity = QXEntity::createObj();
    // Held before the mesh is set, so listeners that run inside setMesh already find the entity
    // through the record.
    obj = entity;
    applyFields(entity);
    // The mesh last: a mesh already held arrives inside setMesh, and its
    // listeners must see the entity complete.
    entity->setMesh(file, true);
}

void QXSceneObj::applyFields(QXObj3D* entity)
{
    // Entities without this interface get only the common fields further down.
    if (auto* switches = dynamic_cast<QXSceneEntitySwitches*>(entity)) {
        // A self-glowing object loses both scene lighting and the camera lamp.
        const bool lit = type != OBJ_SELFGLOW;
        switches->setLighting(lit);
        switches->setShowShadow(showShadow);
        switches->setReceiveShadow(receiveShadow);
        switches->setCameraLamp(lit);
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
    // Alpha is fixed at 1; the alpha in color is not passed on.
    entity->setColor(color.r, color.g, color.b, 1.0f);
}

void QXSceneObj::attachEntity(QXObj3D* entity, QXDisplayContainer* sceneObjLayer)
{
    // Only the editor hangs entities in the layer; otherwise onEntityMesh puts them into the
    // octree.
    if (mEditor && sceneObjLayer) {
        sceneObjLayer->addChild(entity, -1);
        entity->bindBoneName.clear();
    }
    // The arrival event of an entity already inited has passed, so the handler is called directly,
    // with null because there is no listener to remove.
    if (entity->isInited())
        onEntityMesh(nullptr);
    else
        entity->addEventListener(QXObjEvent::ENT_LOAD_MESH, QXFunction::fromMethod(this, &QXSceneObj::onEntityMesh));
}

void QXSceneObj::onEntityMesh(void* arg)
{
    QXObj3D* entity = obj.get();
    // Removed after the first arrival, so a mesh set later does not place the entity in the octree
    // again.
    if (auto* event = static_cast<QXEvent*>(arg)) {
        if (event->target)
            event->target->removeEventListener(event->type, QXFunction::fromMethod(this, &QXSceneObj::onEntityMesh));
    }
    QXSceneObjHost* scene = host();
    if (!entity || !scene)
        return;
    // The scene's offset moves the object in the world, after its own
    // rotation and scale, as the scene's transform does when it draws.
    entity->worldMatrix = entity->getTransformMatrix();
    // Only x and y are shifted: with the scene at (100, 50), an object at (10, 20, 5) lands at
    // (110, 70, 5).
    entity->worldMatrix.appendTranslation(scene->getSceneX(), scene->getSceneY(), 0.0f);
    // The matrix has just changed, so the box must be marked before the octree or the lamp
    // selection uses it.
    entity->boundBoxStale = true;
    if (!mEditor) {
        if (QXOctree* octree = scene->getOctree())
            octree->addChild(entity, -1);
    }
    auto* movable = dynamic_cast<QXEntity*>(entity);
    if (movable && takesBake())
        selectLampsForEntity(scene->getLamps());
    // Waiting for the mesh pays only if there is a tree to fill or light to bake. With the tree
    // off, two chosen lamps go on and none stops here, so the lamps have to be selected first.
    if (!sInitSceneTree && (!sInitLightBake || mLamps.empty()))
        return;
    if (movable)
        whenMeshLoaded(movable);
}

void QXSceneObj::whenMeshLoaded(QXMovable* entity)
{
    QXMesh* mesh = entity->getMesh();
    if (!mesh)
        return;
    if (mesh->isLoaded()) {
        meshLoaded();
        return;
    }
    // Already waiting for this mesh; a second listener would run the work twice.
    if (mWaitedMesh.get() == mesh)
        return;
    // The entity has another mesh now, so the wait for the old one ends and just one mesh can
    // trigger the work.
    stopListening();
    mWaitedMesh = mesh;
    mesh->addEventListener(QXObjEvent::OBJ_LOADED, QXFunction::fromMethod(this, &QXSceneObj::onMeshLoaded));
}

void QXSceneObj::onMeshLoaded(void* arg)
{
    if (auto* event = static_cast<QXEvent*>(arg)) {
        if (event->target)
            event->target->removeEventListener(event->type, QXFunction::fromMethod(this, &QXSceneObj::onMeshLoaded));
    }
    // Cleared first, or a later whenMeshLoaded would take this mesh for one still awaited.
    mWaitedMesh = nullptr;
    meshLoaded();
}

void QXSceneObj::meshLoaded()
{
    auto* entity = dynamic_cast<QXEntity*>(obj.get());
    // Checked afresh because the entity, its mesh or the scene may have changed between the start
    // of the wait and now.
    if (!entity || !mScene.get() || !entity->getMesh() || !entity->getMesh()->isLoaded())
        return;
    // Comes before the lamp test, so objects that no lamp reaches still enter the tree.
    if (sInitSceneTree)
        fillSceneTree(entity);
    if (!sInitLightBake || mLamps.empty())
        return;
    // The bake writes into the entity's render chunks, so they must exist even if this listener
    // runs before the entity has handled the load itself.
    if (!entity->chunksBuilt)
        entity->onMeshLoaded(nullptr);
    bakeRenderChunks(entity);
}

void QXSceneObj::fillSceneTree(QXMovable* entity)
{
    // Nothing is ever taken out of the tree, so an object's triangles go in
    // once: a later bake would only add copies to every ray test.
    QXSceneTree* tree = host() ? host()->getSceneTree() : nullptr;
    if (mTreeFilled || !tree)
        return;
    mTreeFilled = true;
    const std::vector<QXChunk*>& chunks = entity->getMesh()->collisions;
    auto valid = [](const QXChunk& chunk, std::size_t i) {
        // Three floats make a vertex: 12 floats give vertices 0 to 3, so a triangle 2, 3, 4 is
        // left out instead of reading past the end.
        const std::size_t vertices = chunk.positions.size() / 3;
        return chunk.indices[i] < vertices && chunk.indices[i + 1] < vertices && chunk.indices[i + 2] < vertices;
    };
    // Every record of a mesh adds all its triangles: the tree's bound is
    // checked before any corner is made.
    std::size_t count = 0;
    // An incomplete last triangle is ignored: seven indices give two triangles.
    for (const QXChunk* chunk : chunks)
        for (std::size_t i = 0; i + 2 < chunk->indices.size(); i += 3)
            count += valid(*chunk, i) ? 1 : 0;
    if (!tree->admits(count, entity->getMeshUrl()))
        return;
    const QXMatrix3D& m = entity->worldMatrix;
    std::vector<QXVector3> corners;
    // The loop below applies the same test as the count, so exactly this many corners follow,
    // three in a row for each triangle.
    corners.reserve(count * 3);
    for (const QXChunk* chunk : chunks) {
        const float* p = chunk->positions.data();
        for (std::size_t i = 0; i + 2 < chunk->indices.size(); i += 3) {
            if (!valid(*chunk, i))
                continue;
            for (std::size_t k = 0; k < 3; ++k) {
                const std::size_t v = chunk->indices[i + k];
                // Corners are stored in world space as the object stands now; moving it later does
                // not move them.
                corners.push_back(transformPoint(m, p[v * 3], p[v * 3 + 1], p[v * 3 + 2]));
            }
        }
    }
    tree->addTriangles(corners, entity->getMeshUrl());
}

void QXSceneObj::bakeRenderChunks(QXMovable* entity)
{
    std::vector<QXLamp*> lamps;
    // Lamps are held weakly, so those deleted since the selection drop out here.
    for (const QXWeakRef<QXLamp>& lamp : mLamps)
        if (lamp.get())
            lamps.push_back(lamp.get());
    const QXMesh* mesh = entity->getMesh();
    // Counted before any vertex is lit: records by the hundred under lamps
    // by the hundred made a frame of many seconds as their meshes arrived.
    int64_t visits = 0;
    for (QXRenderChunk* renderChunk : entity->renderChunks) {
        const int index = renderChunk->chunkIndex;
        if (index >= 0 && index < static_cast<int>(mesh->chunks.size()))
            visits += static_cast<int64_t>(mesh->chunks[static_cast<std::size_t>(index)]->positions.size() / 3);
    }
    // Two chunks of 300 and 200 vertices under four lamps make 2000 visits. Chunks skipped below
    // are counted too, so this is an upper bound of the work.
    visits *= static_cast<int64_t>(lamps.size());
    if (QXSceneObjHost* host = dynamic_cast<QXSceneObjHost*>(mScene.get()); host && !host->admitLampBake(visits)) {
        // A refused object goes unlit instead of keeping colours from an earlier bake.
        clearLampColours(entity);
        return;
    }
    const QXMatrix3D& m = entity->worldMatrix;
    for (QXRenderChunk* renderChunk : entity->renderChunks) {
        const int index = renderChunk->chunkIndex;
        if (index < 0 || index >= static_cast<int>(mesh->chunks.size()))
            continue;
        const QXChunk* chunk = mesh->chunks[static_cast<std::size_t>(index)];
        // Light-mapped chunks keep their own lighting.
        if (chunk->normals.empty() || !chunk->uv2.empty())
            continue;
        // The smallest of the three sizes keeps reads inside both arrays: a count of 100 with 96
        // positions lights 96 vertices.
        const std::size_t vertices = std::min(static_cast<std::size_t>(chunk->vertexCount),
                                              std::min(chunk->positions.size() / 3, chunk->normals.size() / 3));
        // Four floats per vertex, of which the fourth stays 0: vertex 2 writes to 8, 9 and 10. The
        // stream belongs to the render chunk, not the mesh, so records sharing a mesh keep
        // separate light.
        renderChunk->vertexStream.assign(vertices * 4, 0.0f);
        for (std::size_t v = 0; v < vertices; ++v) {
            const float* p = &chunk->positions[v * 3];
            const float* n = &chunk->normals[v * 3];
            float rgb[3] = {0.0f, 0.0f, 0.0f};
            const QXVector3 point = transformPoint(m, p[0], p[1], p[2]);
            const QXVector3 normal = transformNormal(m, n[0], n[1], n[2]);
            for (QXLamp* lamp : lamps)
                lamp->addLight(point, normal, rgb);
            float* out = &renderChunk->vertexStream[v * 4];
            out[0] = rgb[0];
            out[1] = rgb[1];
            out[2] = rgb[2];
        }
        // Drops the GPU data made from the previous stream, which no longer matches.
        renderChunk->releaseGPU();
    }
}

void QXSceneObj::clearLampColours(QXMovable* entity)
{
    for (QXRenderChunk* renderChunk : entity->renderChunks) {
        // A chunk without baked colours has nothing to undo, so its GPU data is kept.
        if (renderChunk->vertexStream.empty())
            continue;
        renderChunk->vertexStream.clear();
        renderChunk->releaseGPU();
    }
}

void QXSceneObj::bake(const std::vector<QXLamp*>& lamps)
{
    // Emptied before the early return, so lamps of an earlier bake do not linger. A wait already
    // under way then bakes nothing unless lamps are chosen again, since meshLoaded reads this list
    // on arrival.
    mLamps.clear();
    auto* entity = dynamic_cast<QXEntity*>(obj.get());
    if (!entity || !entity->getMesh())
        return;
    if (takesBake()) {
        selectLampsForEntity(lamps);
        if (sInitSceneTree || (sInitLightBake && !mLamps.empty())) {
            whenMeshLoaded(entity);
            return;
        }
    }
    if (entity->getMesh()->isLoaded())
        clearLampColours(entity);
}

void QXSceneObj::update()
{
    QXObj3D* entity = obj.get();
    if (!entity || !mScene.get())
        return;
    // No light is baked here: lamp colours stay as they are until the next bake.
    applyFields(entity);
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
        // The limit itself counts as reached: with r 5 and range 20, a lamp at distance 25 is
        // taken and one at 26 is not.
        if (std::sqrt(dx * dx + dy * dy + dz * dz) <= r + static_cast<float>(lamp->range))
            mLamps.emplace_back(lamp);
    }
}

void QXSceneObj::selectLampsForEntity(const std::vector<QXLamp*>& lamps)
{
    QXObj3D* entity = obj.get();
    if (!entity) {
        mLamps.clear();
        return;
    }
    const QXBoundBox& box = entity->getBoundBox();
    // v1 and v8 are opposite corners, so their mean is the centre and half their distance the
    // radius of a sphere around the box. Corners (0, 0, 0) and (6, 8, 0) give centre (3, 4, 0) and
    // radius 5. The sphere is larger than the box, so a lamp just short of the box may still be
    // chosen.
    const QXVector3 c((box.v1.x + box.v8.x) * 0.5f, (box.v1.y + box.v8.y) * 0.5f, (box.v1.z + box.v8.z) * 0.5f);
    const float dx = box.v8.x - box.v1.x, dy = box.v8.y - box.v1.y, dz = box.v8.z - box.v1.z;
    selectLamps(lamps, c, std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5f);
}
