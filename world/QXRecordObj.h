#pragma once

#include "core/QXWeakRef.h"

class QXObj3D;
class QXObject;

// The object a scene-object or lamp record drives and deletes with itself.
// An object has one such holder at a time: handing it to a record takes it
// from the record that held it (across scenes too), so no two records ever
// delete one object. The field reads null once the object is gone.
class QXRecordObj {
public:
    QXRecordObj() = default;
    QXRecordObj(const QXRecordObj&) = delete;
    QXRecordObj& operator=(const QXRecordObj&) = delete;
    // Forgets the object without deleting it (the record deletes it first).
    ~QXRecordObj();

    // Holds object, taken from its former record; null lets go.
    QXRecordObj& operator=(QXObj3D* object);
    QXObj3D* get() const { return mObject.get(); }
    explicit operator bool() const { return get() != nullptr; }

    // Whether a record of scene may hold object at all. Not a terrain's
    // piece (the terrain frees its chunks, waters and flowers), not the
    // scene itself nor anything the scene is drawn inside: the scene
    // deletes its records, and a record deleting its own scene or one of
    // its ancestors would free the scene twice.
    static bool mayHold(const QXObj3D* object, const QXObject* scene);
    // The field that holds object now, or null: none does (never held,
    // taken back, or the object is gone). The one holder makes the answer
    // certain, so a scene finds its record for an object without walking
    // its records.
    static const QXRecordObj* holderOf(const QXObj3D* object);

private:
    void forget();

    QXWeakRef<QXObj3D> mObject;
    // The address of the object last held, as the key of the holder table.
    const QXObj3D* mKey = nullptr;
};
