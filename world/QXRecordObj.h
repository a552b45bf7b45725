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
    // The record a field sits in, told when the field's object changes: a
    // new one set, or the one held destroyed (gone: not to be touched, it
    // is being taken apart).
    class Owner {
    public:
        virtual void recordObjectChanged(bool gone) = 0;

    protected:
        ~Owner() = default;
    };

    QXRecordObj() = default;
    explicit QXRecordObj(Owner* owner) : mOwner(owner) {}
    QXRecordObj(const QXRecordObj&) = delete;
    QXRecordObj& operator=(const QXRecordObj&) = delete;
    // Forgets the object without deleting it (the record deletes it first).
    ~QXRecordObj();

    // Holds object, taken from its former record; null lets go.
    QXRecordObj& operator=(QXObj3D* object);
    QXObj3D* get() const { return mObject.get(); }
    // The record the field sits in, or null.
    Owner* owner() const { return mOwner; }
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
    // Every destroyed object is looked up in the holder table, once per
    // process; its field's record hears of it.
    static void watchDestructions();

    QXWeakRef<QXObj3D> mObject;
    // The address of the object last held, as the key of the holder table.
    const QXObject* mKey = nullptr;
    Owner* mOwner = nullptr;
};
