#pragma once

#include <cstdint>
#include <vector>

class QXLamp;
class QXObject;
class QXOctree;
class QXSceneTree;

// What a scene gives the scene objects it places: the octree their entities
// join outside the editor, the picking tree their collision triangles fill,
// the lamps that light them and the scene's offset in the world. The scene
// implements it; a scene object finds it on the scene it was given and
// reads it afresh at every step, so nothing here is kept past the scene.
class QXSceneObjHost {
public:
    virtual ~QXSceneObjHost() = default;
    // Null: entities join no octree.
    virtual QXOctree* getOctree() = 0;
    // Null: no collision triangles are kept.
    virtual QXSceneTree* getSceneTree() = 0;
    // The scene's lamps in list order.
    virtual std::vector<QXLamp*> getLamps() = 0;
    virtual float getSceneX() const = 0;
    virtual float getSceneY() const = 0;
    // A scene object or lamp record being destroyed (a script's delete)
    // leaves the scene's lists, which would otherwise keep it dangling.
    virtual void forgetRecord(QXObject* record) { (void)record; }
    // A listed record's part in the loaded fraction changed: it counts
    // (has an entity) or not, its mesh has loaded or not.
    virtual void recordProgress(int counted, int loaded)
    {
        (void)counted;
        (void)loaded;
    }
    // A record's lamp bake would visit this many vertices with its lamps:
    // false when that would pass what the scene's bakes may do together
    // since its load or its last light bake; the record then stays unlit.
    virtual bool admitLampBake(int64_t visits)
    {
        (void)visits;
        return true;
    }
    // A record's object (a scene object's entity, a lamp's marker) was set,
    // taken or destroyed: whether it has one now. Told for a scene object
    // while it is listed, for a lamp while it is bound to the scene.
    virtual void recordEntityChanged(QXObject* record, bool hasEntity)
    {
        (void)record;
        (void)hasEntity;
    }
};
