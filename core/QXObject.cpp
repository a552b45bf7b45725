/*
 * Implements the root object's type records, counted allocation, reference counting and
 * destruction. Records sit in a registry keyed by name, through which objects can be looked up and
 * created; each record's live count moves with allocation and freeing. Script retains and releases
 * are tracked beside the main count, so that surplus script releases cannot outweigh engine holds.
 */
#include "core/QXObject.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/QXDisposePool.h"
#include "core/QXLifetime.h"

QXObject::Type QXObject::sType(
    "QXObject", nullptr, []() -> QXObject* { return QXObject::createObj(); }, static_cast<int>(sizeof(QXObject)));

QXObject::Type::Type(const char* typeName, const Type* parentType, QXObject* (*factory)(), int size)
    : name(typeName), parent(parentType), create(factory), instanceSize(size), liveCount(0)
{
}

QXObject::Type& QXObject::Type::operator=(const Type& other)
{
    // If A's parent is B, assigning A to B meets B in A's parent chain and stops; copying would
    // make B its own parent and isTypeAs would never end.
    for (const Type* ancestor = other.parent; ancestor; ancestor = ancestor->parent)
        if (ancestor == this)
            return *this;
    name = other.name;
    parent = other.parent;
    create = other.create;
    instanceSize = other.instanceSize;
    liveCount = other.liveCount;
    return *this;
}

void QXObject::registerType(Type* type)
{
    // The registry keeps the pointer, not a copy, so the record must outlive its entry.
    if (type)
        typeRegistry()[type->name] = type;
}

QXObject::DestroyObservers& QXObject::destroyObservers()
{
    // Never destroyed: objects deleted during exit still announce it.
    static auto* observers = new DestroyObservers();
    return *observers;
}

std::map<std::string, QXObject::Type*>& QXObject::typeRegistry()
{
    // Never destroyed: objects deleted during exit still lower their counts.
    static auto* registry = new std::map<std::string, Type*>();
    return *registry;
}

QXObject* QXObject::createObj()
{
    return new (std::nothrow) QXObject();
}

QXObject::QXObject()
{
    QXLifetime::noteMade(this);
}

QXObject::~QXObject()
{
    // Runs after the derived destructors, so the pool, the lifetime lists and the observers can
    // use this pointer only as a base object or an identity.
    if (mInDisposePool)
        QXDisposePool::instance()->forget(this);
    if (mDeleteQueued)
        QXLifetime::forget(this);
    QXLifetime::forgetMade(this);
    destroyObservers().notify(this);
}

void QXObject::scriptRetain()
{
    // Both counters move or neither does, since heldCount() relies on their difference.
    if (refCount == std::numeric_limits<int>::max() || mScriptNet == std::numeric_limits<int>::max())
        return;
    ++refCount;
    ++mScriptNet;
}

void QXObject::scriptRelease()
{
    // Past the lowest count the engine's own holds could reach, a further
    // release changes nothing anyone reads.
    if (refCount <= std::numeric_limits<int>::min() / 2 || mScriptNet <= std::numeric_limits<int>::min() / 2)
        return;
    --refCount;
    --mScriptNet;
    // Made with 1 and retained once by the engine, the count is 2; two script releases leave
    // refCount 0 and mScriptNet -2, so heldCount() is still 2 and an orphan stays.
    if (mOrphaned && heldCount() <= 1)
        freeOrphan();
}

void QXObject::freeOrphan()
{
    // Cleared first, so a release during the free cannot start a second one.
    mOrphaned = false;
    QXLifetime::free(this);
}

void QXObject::dispose()
{
    if (autoDispose)
        QXDisposePool::instance()->add(this);
}

bool QXObject::isTypeAs(const Type* type) const
{
    // Starts at the object's own record, so a type matches itself; a null type matches nothing.
    for (const Type* current = getType(); current; current = current->parent) {
        if (current == type)
            return true;
    }
    return false;
}

QXObject::Type* QXObject::TYPE(const std::string& name)
{
    auto& registry = typeRegistry();
    auto it = registry.find(name);
    return it == registry.end() ? nullptr : it->second;
}

std::string QXObject::NAME(const Type* type)
{
    return type ? type->name : std::string();
}

QXObject* QXObject::CREATE(const Type* type)
{
    if (!type || !type->create)
        return nullptr;
    return type->create();
}

void QXObject::DUMP(const Type* type)
{
    if (type) {
        std::printf("%s\t%d\t%d\n", type->name.c_str(), type->instanceSize, type->liveCount);
        return;
    }
    for (const auto& entry : typeRegistry()) {
        const Type* record = entry.second;
        if (record->liveCount > 0)
            std::printf("%s\t%d\t%d\n", record->name.c_str(), record->instanceSize, record->liveCount);
    }
}

void* QXObject::countedAllocNoThrow(Type* type, std::size_t size) noexcept
{
    void* memory = std::malloc(size);
    // Counted only once memory exists, so a failed allocation leaves the live count right.
    if (memory && type)
        ++type->liveCount;
    return memory;
}

void* QXObject::countedAlloc(Type* type, std::size_t size)
{
    void* memory = countedAllocNoThrow(type, size);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void QXObject::countedFree(Type* type, void* memory) noexcept
{
    if (!memory)
        return;
    // Must be the record the memory was allocated under, or both counts drift.
    if (type)
        --type->liveCount;
    std::free(memory);
}
