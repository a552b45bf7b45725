#pragma once

#include <cstddef>
#include <map>
#include <new>
#include <string>

#include "core/QXSubscribers.h"
#include "core/QXTweenProp.h"
#include "core/QXWeakRef.h"

// Declares the per-class type record and the counted allocation of a
// registered class. Use inside the class body; pair it with QX_DEFINE_TYPE in
// the class's .cpp. Subclasses without a record of their own inherit the
// nearest registered base's allocation and so count under its record.
#define QX_DECLARE_TYPE(Class)                                                  \
public:                                                                         \
    static QXObject::Type sType;                                                \
    const QXObject::Type* getType() const override                              \
    {                                                                           \
        return &Class::sType;                                                   \
    }                                                                           \
    static Class* createObj();                                                  \
    static void freeObj(void* memory)                                           \
    {                                                                           \
        QXObject::countedFree(&Class::sType, memory);                           \
    }                                                                           \
    static void* operator new(std::size_t size)                                 \
    {                                                                           \
        return QXObject::countedAlloc(&Class::sType, size);                     \
    }                                                                           \
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept \
    {                                                                           \
        return QXObject::countedAllocNoThrow(&Class::sType, size);              \
    }                                                                           \
    static void operator delete(void* memory) noexcept                          \
    {                                                                           \
        freeObj(memory);                                                        \
    }                                                                           \
    static void operator delete(void* memory, const std::nothrow_t&) noexcept   \
    {                                                                           \
        freeObj(memory);                                                        \
    }                                                                           \
    static void* operator new(std::size_t, void* where) noexcept                \
    {                                                                           \
        return where;                                                           \
    }                                                                           \
    static void operator delete(void*, void*) noexcept {}                       \
                                                                                \
private:

// Defines the record, registered by name before main runs. Parent is the
// base class whose record is the parent record. Use it alone when the class
// defines its own createObj (no default constructor, or abstract).
#define QX_DEFINE_TYPE_RECORD(Class, Parent) \
    QXObject::Type Class::sType(             \
        #Class, &Parent::sType, []() -> QXObject* { return Class::createObj(); }, static_cast<int>(sizeof(Class)))

// The record plus the usual createObj: counted allocation and the default
// constructor; null when the allocation fails.
#define QX_DEFINE_TYPE(Class, Parent)      \
    QX_DEFINE_TYPE_RECORD(Class, Parent);  \
    Class* Class::createObj()              \
    {                                      \
        return new (std::nothrow) Class(); \
    }

// As QX_DEFINE_TYPE, for classes whose reported instance size is fixed by the
// script API's statistics rather than by this build's layout.
#define QX_DEFINE_TYPE_SIZED(Class, Parent, Size)                                        \
    QXObject::Type Class::sType(                                                         \
        #Class, &Parent::sType, []() -> QXObject* { return Class::createObj(); }, Size); \
    Class* Class::createObj()                                                            \
    {                                                                                    \
        return new (std::nothrow) Class();                                               \
    }

// Root of the engine's object classes: a reference count moved by scripts and
// holders (it never deletes by itself), a last-use time for the purge
// managers, an auto-dispose flag, and default no-op hooks that let one pointer
// type stand for any engine object in the scheduler, the step loader, the GPU
// manager, tweens and scripts.
class QXObject : public QXWeakTarget {
public:
    struct Type {
        std::string name;
        const Type* parent = nullptr;
        QXObject* (*create)() = nullptr;
        int instanceSize = 0;
        int liveCount = 0;

        // Builds the record; a library's registration entry enters it in the
        // registry (EngineModules::addTypes).
        Type(const char* name, const Type* parent, QXObject* (*create)(), int instanceSize);
        Type(const Type&) = default;
        // Copies every field, unless the copied parent chain leads back to
        // this record: a record never becomes its own ancestor (isTypeAs
        // walks the chain to its end), so such an assignment changes nothing.
        Type& operator=(const Type& other);
    };

    static Type sType;

    QXObject();
    QXObject(const QXObject&) = delete;
    QXObject& operator=(const QXObject&) = delete;

    virtual const Type* getType() const { return &QXObject::sType; }
    virtual ~QXObject();
    virtual void releaseGPU() {}
    virtual bool hasGPU() { return false; }
    virtual bool uploadGPU() { return false; }
    virtual void dispose();
    virtual int stepPriority() { return 0; }
    virtual bool loadStep() { return false; }
    virtual bool isLoaded() { return false; }
    virtual bool hasTweenProp(const QXTweenProp::Prop* prop) { return false; }
    virtual float getTweenProp(const QXTweenProp::Prop* prop) { return 0.0f; }
    virtual void setTweenProp(const QXTweenProp::Prop* prop, float value) {}

    bool isTypeOf(const Type* type) const { return getType() == type; }
    bool isTypeAs(const Type* type) const;
    void retain() { ++refCount; }
    // An object the script let go while engine holders kept it (see
    // QXLifetime::letGo) goes when the last holder lets go: the count is back
    // to the one it was made with, whose maker has let go already.
    void release()
    {
        --refCount;
        if (mOrphaned && heldCount() <= 1)
            freeOrphan();
    }
    // A script's retain and release move refCount as the engine's do, but a
    // script that releases more than it retained cannot take away what
    // engine holders counted: what frees or purges by count reads
    // heldCount(), which a script's extra releases do not lower (its extra
    // retains still keep the object). Both saturate.
    void scriptRetain();
    void scriptRelease();
    int heldCount() const { return mScriptNet < 0 ? refCount - mScriptNet : refCount; }

    // Takes the object out of whatever refers to it without owning it or
    // owns it (its parent, the scheduler, an owner's list), as its destructor
    // would. Runs when a delete has to wait because the engine may still be
    // inside one of the object's methods; the destructor runs it again later,
    // so overrides are idempotent. Overrides call their base.
    virtual void detachForDelete() {}
    // Dead to scripts and weak references: deleted, its memory kept only
    // until the engine call that may still use it has returned.
    bool isDying() const { return mDying; }
    // Process-wide services, the stage and shared layers are never the
    // script's to free: delete, dispose and collection refuse them.
    bool isScriptDeletable() const { return mScriptDeletable; }
    void keepFromScripts() { mScriptDeletable = false; }
    // Set while an engine owner that frees the object itself holds it (the
    // asset queue's tables): a script's delete or collection then only lets
    // go of the script's value, and the owner frees it when it lets go.
    bool isOwnedByEngine() const { return mOwnedByEngine; }
    void setOwnedByEngine(bool owned) { mOwnedByEngine = owned; }
    // The engine object that holds this one and frees it itself (a terrain
    // its chunks, a layer its flowers). A script's free of a held object asks
    // the holder to let go first, and is refused when it will not
    // (QXLifetime::letGo): no holder is left pointing at freed memory.
    // Null clears; a holder being deleted still counts until its memory goes.
    void setHolder(QXObject* holder) { mHolder = holder; }
    QXObject* holder() const { return mHolder.untilFreed(); }
    // Takes a held object out of every list and pointer of this one, so
    // that it may be freed, and answers true; false keeps it, and the
    // script's free is refused. Holders that never let go keep the default.
    virtual bool releaseHeld(QXObject* held) { return false; }

    // Registry of every record by name, ascending byte order. Built on first
    // use so records may register in any order of static initialisation.
    static std::map<std::string, Type*>& typeRegistry();
    // Enters the record under its name, replacing one registered earlier
    // under the same name.
    static void registerType(Type* type);
    static Type* TYPE(const std::string& name);
    static std::string NAME(const Type* type);
    static QXObject* CREATE(const Type* type);
    // Prints "name\tsize\tlive" for the record, or for every record with live
    // instances when type is null.
    static void DUMP(const Type* type);

    // Every object's destruction is announced to these subscribers (the
    // script layer forgets values that still point at a deleted object).
    // Weak references (QXWeakRef) need no subscription.
    using DestroyObservers = QXSubscribers<QXObject*>;
    static DestroyObservers& destroyObservers();

    static QXObject* createObj();
    static void freeObj(void* memory) { countedFree(&QXObject::sType, memory); }
    static void* operator new(std::size_t size) { return countedAlloc(&QXObject::sType, size); }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept
    {
        return countedAllocNoThrow(&QXObject::sType, size);
    }
    static void operator delete(void* memory) noexcept { freeObj(memory); }
    static void operator delete(void* memory, const std::nothrow_t&) noexcept { freeObj(memory); }
    // Construction in caller-owned memory is not counted.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    // The counted allocation behind every registered class's operator new and
    // delete (C allocator; the record's live count follows it).
    static void* countedAlloc(Type* type, std::size_t size);
    static void* countedAllocNoThrow(Type* type, std::size_t size) noexcept;
    static void countedFree(Type* type, void* memory) noexcept;

    int refCount = 1;
    int lastUseMs = 0;
    bool autoDispose = false;

private:
    friend class QXDisposePool;
    friend class QXLifetime;
    void freeOrphan();

    // Set while the dispose pool holds the object, so a direct delete before
    // the pass can take it out again.
    bool mInDisposePool = false;
    bool mDying = false;
    // Set while QXLifetime holds the object for its deferred free.
    bool mDeleteQueued = false;
    bool mOrphaned = false;
    bool mScriptDeletable = true;
    bool mOwnedByEngine = false;
    // The script's retains less its releases.
    int mScriptNet = 0;
    QXWeakRef<QXObject> mHolder;
};
