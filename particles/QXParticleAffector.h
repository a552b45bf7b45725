#pragma once

#include <vector>

#include "core/QXObject.h"
#include "core/QXRankedList.h"
#include "core/QXWeakRef.h"

class QXParticleSystem;
class QXXML;
struct QXController;
struct QXParticle;

// Changes live particles (or, for the transform kind, the system itself)
// from an ordered list of keyframe records it owns. The bare base has no
// kind: it reads no records and changes nothing.
class QXParticleAffector : public QXObject {
    QX_DECLARE_TYPE(QXParticleAffector)
public:
    QXParticleAffector() = default;
    // Leaves the system that holds it, then deletes every listed record.
    ~QXParticleAffector() override;
    // An affector deleted inside a callback leaves its system at once: it
    // is no longer counted, handed out or saved with the system.
    void detachForDelete() override;

    virtual void writeXML(QXXML* node);
    virtual void writeController(QXXML* node, QXController* controller) {}
    virtual void readXML(QXXML* node);
    virtual QXController* readController(QXXML* node) { return nullptr; }
    virtual QXController* findController(float t, QXParticle* particle);
    virtual QXController* lerpController(float factor, QXController* earlier, QXController* later) { return nullptr; }
    virtual float getRelativeTime(QXParticleSystem* system, QXParticle* particle);
    virtual void affectParticle(QXParticleSystem* system, QXParticle* particle) {}
    // A new record of the kind with its defaults (null for the bare base).
    virtual QXController* newController() const { return nullptr; }

    // Takes ownership of the record, from the affector that listed it before
    // if any: -1 appends, 0 to count inserts before that position. False,
    // with the owner unchanged, for a null record, a record of another kind
    // than this affector's, or an index outside -1 to count; true with
    // nothing moved when this one lists it.
    bool addController(QXController* controller, int index = -1);
    // Takes a listed record out without deleting it.
    void letGoController(QXController* controller);
    // Whether a record of that layout can drive this kind (a bare affector
    // drives nothing and takes any).
    bool acceptsController(const QXController& controller) const;
    // Deletes the record when listed; false (nothing deleted) otherwise.
    bool removeController(QXController* controller);
    int getControllerIndex(const QXController* controller) const;
    // Whether this affector lists the record: its holder says so, without a
    // search of the list.
    bool listsController(const QXController* controller) const;
    QXController* getControllerAt(int index) const;
    int getControllerCount() const { return static_cast<int>(controllers.size()); }

    // The records in time-line order, owned. An editor may keep thousands
    // and take them out from anywhere: finding, inserting and removing one
    // costs a logarithm of the list, and the per-particle lookup walks it in
    // order as it would walk an array.
    QXRankedList<QXController> controllers;
    bool interpolation = true;
    bool particle_life = true;
    bool only_first = false;
    // The system that owns the affector (in its list or as its transform
    // affector), set and cleared by that system.
    QXWeakRef<QXParticleSystem> mHolder;

protected:
    // Lists a record the reader made.
    void appendRead(QXController* controller);

private:
    // Out of the holding system's list, also of a system deleted in the same
    // callback.
    void leaveSystem();
};
