#pragma once

#include <string>
#include <vector>

#include "character/QXSceneEntitySwitches.h"
#include "core/QXColor.h"
#include "core/QXObject.h"
#include "core/QXSubscribers.h"
#include "core/QXVector3.h"
#include "core/QXWeakRef.h"
#include "world/QXRecordObj.h"

class QXDisplayContainer;
class QXLamp;
class QXMesh;
class QXMovable;
class QXObj3D;
class QXSceneObjHost;

// One mesh placed in a scene, with the switches, material, transform and
// colour of the entity that draws it. The record makes its entity from a
// ".mesh" file (or adopts one already set), places it once its mesh object
// arrives, puts its collision triangles into the scene's picking tree once
// and bakes the light of nearby lamps into its render chunks once the mesh
// is read. The scene is reached through QXSceneObjHost; the record's
// listeners are weak and leave with the record.
class QXSceneObj : public QXObject, public QXRecordObj::Owner {
    QX_DECLARE_TYPE(QXSceneObj)
public:
    static constexpr int OBJ_NORMAL = 0;
    static constexpr int OBJ_TRANSPARENT = 1;
    static constexpr int OBJ_WALL = 2;
    static constexpr int OBJ_SELFGLOW = 3;

    QXSceneObj() = default;
    // Leaves the mesh it waits for and deletes the entity once (when it is
    // still alive).
    ~QXSceneObj() override;
    // A record deleted inside a callback leaves its scene's lists at once,
    // not at the free: it is neither counted, handed out nor saved again.
    void detachForDelete() override;
    // Told of every record of this class as it is destroyed, before its
    // fields go (the script layer forgets the field values it handed out).
    using DestroyObservers = QXSubscribers<QXSceneObj*>;
    static DestroyObservers& destroyObservers();

    // Floor records build no entity outside the editor.
    bool isFloor() const;
    // Whether lamps light this object: never for OBJ_SELFGLOW.
    bool takesBake() const { return openBake && type != OBJ_SELFGLOW; }
    // Binds the record to its scene, once. Outside the editor floor records
    // stop here. An entity already set is given "type" and its touchable
    // flag; without one, a ".mesh" file makes one with every field applied.
    // The entity joins the editor layer, and is placed and baked once its
    // mesh has arrived (at once when it already has). When the scene is a
    // QXSceneObjHost the entity joins its octree (outside the editor), its
    // tree and its lamps; otherwise it is only attached.
    void initWithScene(QXObject* scene, QXDisplayContainer* sceneObjLayer, bool editor);
    // Pushes the fields onto the entity (nothing without entity or scene);
    // neither the mesh nor the attachment change.
    void update();
    // Lamps of lamps whose range reaches a box of centre c and radius r.
    void selectLamps(const std::vector<QXLamp*>& lamps, const QXVector3& c, float r);
    // The same for the entity's world bound box; no lamp without entity.
    void selectLampsForEntity(const std::vector<QXLamp*>& lamps);
    // The light bake of the scene for this record with the scene's lamps:
    // lamps reaching the entity are selected and baked into its render
    // chunks (once its mesh is read); an object no lamp reaches, or that
    // takes no bake, loses its lamp colours. Nothing before the mesh object
    // has arrived: the record bakes itself then.
    void bake(const std::vector<QXLamp*>& lamps);
    QXObject* getScene() const { return mScene.get(); }
    // Whether this object's collision triangles are in the scene's tree.
    bool hasTreeTriangles() const { return mTreeFilled; }

    // The scene's loaded fraction counts the records it lists as they
    // change, so that reading it walks none of them: the scene starts a
    // record's counting when it lists the record and stops it when the
    // record leaves. A counting record tells the scene when it gains or
    // loses its entity and when the entity's mesh arrives or has loaded.
    void startCounting(QXSceneObjHost* scene);
    void stopCounting();
    bool countsAsLoaded() const { return mCountsLoaded; }
    void recordObjectChanged(bool gone) override;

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
    QXRecordObj obj{this};
    std::vector<QXWeakRef<QXLamp>> mLamps;

private:
    QXSceneObjHost* host() const;
    // Out of the scene's lists, also of a scene deleted in the same
    // callback, whose lists would otherwise keep this record after it went.
    void leaveScene();
    void makeEntity();
    void applyFields(QXObj3D* entity);
    void attachEntity(QXObj3D* entity, QXDisplayContainer* sceneObjLayer);
    // The entity's mesh object has arrived: placed, lamps chosen, then on
    // to meshLoaded when there is work for it.
    void onEntityMesh(void* event);
    // Runs meshLoaded at once when the mesh is read, else when it is.
    void whenMeshLoaded(QXMovable* entity);
    void onMeshLoaded(void* event);
    void meshLoaded();
    void fillSceneTree(QXMovable* entity);
    void bakeRenderChunks(QXMovable* entity);
    static void clearLampColours(QXMovable* entity);
    void stopListening();
    // Reads the record's part of the loaded fraction again and follows its
    // entity and mesh with listeners while it counts.
    void recount(bool gone = false);
    void onCountedEntityMesh(void* event);
    void onCountedMeshLoaded(void* event);
    void dropCountListeners(bool entityGone);

    QXWeakRef<QXObject> mScene;
    // The scene that counts this record (it lists it), or null.
    QXSceneObjHost* mCountedIn = nullptr;
    bool mCountsTotal = false;
    bool mCountsLoaded = false;
    QXWeakRef<QXObj3D> mCountedEntity;
    QXWeakRef<QXMesh> mCountedMesh;
    bool mEditor = false;
    // The mesh whose OBJ_LOADED this record listens for; shared, so the
    // listener is taken back when the record goes.
    QXWeakRef<QXMesh> mWaitedMesh;
    bool mTreeFilled = false;
};
