#include "world/QXRecordObj.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "display/QXDisplayContainer.h"
#include "model/QXObj3D.h"
#include "world/QXFlower.h"
#include "world/QXScene.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/QXWater.h"

namespace {

// Which field holds each object. An entry may outlive its object (deleted
// elsewhere, the field reads null; a later object may even reuse the
// address): it is only trusted while the field still holds that very
// object. Fields take their entry out when they go.
std::unordered_map<const QXObject*, QXRecordObj*>& holders()
{
    static auto* byObject = new std::unordered_map<const QXObject*, QXRecordObj*>();
    return *byObject;
}

template <class T>
bool listHolds(const std::vector<T*>& list, const QXObj3D* object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

bool terrainHolds(const QXTerrain* terrain, const QXObj3D* object)
{
    return terrain && (listHolds(terrain->mChunks, object) || listHolds(terrain->mWaters, object) ||
                       listHolds(terrain->mFlowers, object));
}

bool isTerrainPiece(const QXObj3D* object, const QXObject* scene)
{
    if (auto* chunk = dynamic_cast<const QXTerrainChunk*>(object))
        if (terrainHolds(chunk->getTerrain(), object))
            return true;
    if (!dynamic_cast<const QXTerrainChunk*>(object) && !dynamic_cast<const QXWater*>(object) &&
        !dynamic_cast<const QXFlower*>(object))
        return false;
    if (auto* owner = dynamic_cast<const QXScene*>(scene))
        if (terrainHolds(owner->getTerrain(), object))
            return true;
    for (const std::string& url : QXTerrain::cachedUrls())
        if (terrainHolds(QXTerrain::cachedTerrain(url), object))
            return true;
    return false;
}

}  // namespace

QXRecordObj::~QXRecordObj()
{
    forget();
}

void QXRecordObj::forget()
{
    // By the address last held, never read through: the object may be gone.
    if (!mKey)
        return;
    auto found = holders().find(mKey);
    if (found != holders().end() && found->second == this)
        holders().erase(found);
    mKey = nullptr;
}

QXRecordObj& QXRecordObj::operator=(QXObj3D* object)
{
    if (object == mObject.get())
        return *this;
    forget();
    mObject = object;
    if (object) {
        watchDestructions();
        mKey = object;
        QXRecordObj*& holder = holders()[mKey];
        if (holder && holder != this && holder->mObject.get() == object) {
            holder->mObject = nullptr;
            holder->mKey = nullptr;
            if (holder->mOwner)
                holder->mOwner->recordObjectChanged(false);
        }
        holder = this;
    }
    if (mOwner)
        mOwner->recordObjectChanged(false);
    return *this;
}

void QXRecordObj::watchDestructions()
{
    static const int subscription = QXObject::destroyObservers().add([](QXObject* gone) {
        auto found = holders().find(gone);
        // Only while the field still holds that very object (a destroyed
        // object is announced twice when its delete waits).
        if (found != holders().end() && found->second->mKey == gone && found->second->mOwner)
            found->second->mOwner->recordObjectChanged(true);
    });
    (void)subscription;
}

const QXRecordObj* QXRecordObj::holderOf(const QXObj3D* object)
{
    if (!object)
        return nullptr;
    auto found = holders().find(static_cast<const QXObject*>(object));
    if (found == holders().end() || found->second->mObject.get() != object)
        return nullptr;
    return found->second;
}

bool QXRecordObj::mayHold(const QXObj3D* object, const QXObject* scene)
{
    if (!object)
        return true;
    if (isTerrainPiece(object, scene))
        return false;
    for (auto* node = dynamic_cast<const QXDisplayObject*>(scene); node; node = node->getParent())
        if (node == object)
            return false;
    return true;
}
