#include "core/QXLifetime.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/QXObject.h"

namespace {

// Births noted in one outermost call, at most: past it the record starts
// over, and what it forgets counts as made before the innermost call, whose
// free waits for the flush (later, never earlier).
constexpr std::size_t kMostBirths = std::size_t(1) << 17;
// Collected objects freed together by freeCollected.
constexpr std::size_t kCollectedBatch = 256;

}  // namespace

int QXLifetime::sDepth = 0;
std::uint64_t QXLifetime::sLastCall = 0;
std::uint64_t QXLifetime::sCallStart = 0;
std::size_t QXLifetime::sCollectedBatch = kCollectedBatch;

std::uint64_t QXLifetime::enterCall()
{
    const std::uint64_t outer = sCallStart;
    ++sDepth;
    sCallStart = ++sLastCall;
    return outer;
}

void QXLifetime::leaveCall(std::uint64_t outerStart)
{
    --sDepth;
    sCallStart = outerStart;
    // Whatever lives now was made before any call still to come.
    if (sDepth == 0)
        births().clear();
}

std::vector<QXObject*>& QXLifetime::queue()
{
    // Never destroyed: objects freed during exit still look here.
    static auto* objects = new std::vector<QXObject*>();
    return *objects;
}

std::vector<std::pair<QXObject*, std::uint64_t>>& QXLifetime::collected()
{
    static auto* objects = new std::vector<std::pair<QXObject*, std::uint64_t>>();
    return *objects;
}

std::unordered_map<const void*, std::uint64_t>& QXLifetime::births()
{
    static auto* stamps = new std::unordered_map<const void*, std::uint64_t>();
    return *stamps;
}

void QXLifetime::noteMade(const void* address)
{
    if (!sDepth || !address)
        return;
    auto& stamps = births();
    if (stamps.size() >= kMostBirths)
        stamps.clear();
    // Noted in constructors, which may run where nothing can throw: a birth
    // the record has no room for is left out, and so counts as older, whose
    // free waits for the flush.
    try {
        stamps[address] = sLastCall;
    } catch (const std::bad_alloc&) {
    }
}

void QXLifetime::forgetMade(const void* address)
{
    auto& stamps = births();
    if (!stamps.empty())
        stamps.erase(address);
}

bool QXLifetime::madeInCall(const void* address)
{
    if (!sDepth)
        return true;
    const auto& stamps = births();
    auto it = stamps.find(address);
    return it != stamps.end() && it->second >= sCallStart;
}

bool QXLifetime::letGo(QXObject* object, By by)
{
    if (!object)
        return true;
    if (!object->mScriptDeletable)
        return false;
    if (object->mDying || object->mOrphaned || object->mOwnedByEngine)
        return true;
    if (QXObject* holder = object->holder()) {
        if (!holder->releaseHeld(object))
            return false;
        object->mHolder.reset();
    }
    if (object->heldCount() > 1) {
        // Holders keep counting on it: it stays until the last of them
        // releases it (QXObject::release).
        object->mOrphaned = true;
        return true;
    }
    if (by == By::Engine || !insideCall() || !madeInCall(object)) {
        free(object);
        return true;
    }
    if (by == By::Delete) {
        deleteNow(object);
        return true;
    }
    // The collector runs inside whatever allocated, which may be reading
    // what this object's destructor would take with it: dead now, freed
    // where the script next makes a value.
    // Listed first: should the list not grow, nothing has changed yet.
    collected().emplace_back(object, births().at(object));
    markDead(object);
    object->mDeleteQueued = true;
    return true;
}

void QXLifetime::deleteNow(QXObject* object)
{
    // Dead to scripts before its destructor runs: a destructor may still
    // tell listeners (a part it lets go of dispatches its dispose), and a
    // listener must find the object's script values deleted, not a
    // half-destroyed object behind them.
    object->mDying = true;
    QXObject::destroyObservers().notify(object);
    delete object;
}

void QXLifetime::free(QXObject* object)
{
    if (!object || object->mDeleteQueued)
        return;
    if (!insideCall()) {
        deleteNow(object);
        return;
    }
    markDead(object);
    object->mDeleteQueued = true;
    queue().push_back(object);
}

std::vector<std::function<void()>>& QXLifetime::laterQueue()
{
    static auto* frees = new std::vector<std::function<void()>>();
    return *frees;
}

void QXLifetime::later(std::function<void()> free)
{
    if (!free)
        return;
    if (!insideCall()) {
        free();
        return;
    }
    laterQueue().push_back(std::move(free));
}

void QXLifetime::release(const void* value, std::function<void()> free)
{
    if (!free)
        return;
    const bool now = madeInCall(value);
    // The address is free for reuse once the value goes, now or later.
    forgetMade(value);
    if (now)
        free();
    else
        laterQueue().push_back(std::move(free));
}

void QXLifetime::freeCollected()
{
    auto& waiting = collected();
    if (waiting.size() < sCollectedBatch || !insideCall())
        return;
    // Those made in an outer call wait until that call is the innermost
    // again, or for the flush.
    std::vector<QXObject*> now;
    std::vector<std::pair<QXObject*, std::uint64_t>> older;
    for (const auto& [object, made] : waiting) {
        if (!object)
            continue;
        if (made >= sCallStart)
            now.push_back(object);
        else
            older.emplace_back(object, made);
    }
    waiting.swap(older);
    sCollectedBatch = waiting.size() + kCollectedBatch;
    // A destructor may run a script that makes values and lands here again:
    // the list is already taken apart.
    for (QXObject* object : now) {
        object->mDeleteQueued = false;
        delete object;
    }
}

void QXLifetime::markDead(QXObject* object)
{
    object->mDying = true;
    object->expireWeakRefs();
    QXObject::destroyObservers().notify(object);
    object->detachForDelete();
}

void QXLifetime::forget(QXObject* object)
{
    std::vector<QXObject*>& objects = queue();
    auto it = std::find(objects.begin(), objects.end(), object);
    if (it != objects.end()) {
        *it = nullptr;
    } else {
        for (auto& entry : collected()) {
            if (entry.first == object)
                entry.first = nullptr;
        }
    }
    object->mDeleteQueued = false;
}

void QXLifetime::flush()
{
    if (insideCall())
        return;
    // A destructor may free further objects, which join the end of the list
    // and go in this same pass.
    std::vector<QXObject*>& objects = queue();
    std::vector<std::function<void()>>& frees = laterQueue();
    auto& waiting = collected();
    while (!objects.empty() || !frees.empty() || !waiting.empty()) {
        for (const auto& entry : waiting) {
            if (entry.first)
                objects.push_back(entry.first);
        }
        waiting.clear();
        for (std::size_t i = 0; i < objects.size(); ++i) {
            QXObject* object = objects[i];
            objects[i] = nullptr;
            if (!object)
                continue;
            object->mDeleteQueued = false;
            delete object;
        }
        objects.clear();
        // Taken out first: a free may queue another, which waits its turn.
        std::vector<std::function<void()>> now;
        now.swap(frees);
        for (std::function<void()>& free : now)
            free();
    }
    sCollectedBatch = kCollectedBatch;
}
