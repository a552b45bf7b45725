// Script values of a map's path finder and of the points of a found path
// point at engine storage: the finder's deletion, and a search that refills
// a result vector, clear the values that pointed there, so a script that
// kept one meets an invalid value instead of freed or moved memory.
#include <tolua++.h>

#include "bindings/ScriptHost.h"
#include "bindings/ScriptObjectTracker.h"
#include "core/QXPointVector.h"
#include "world/QXAStar.h"

namespace {

void forgetFinder(QXAStar* finder)
{
    lua_State* L = ScriptHost::state();
    if (L && finder)
        ScriptObjectTracker::forgetValue(L, finder, "QXAStar");
}

}  // namespace

namespace worldapi {

// Declared where the generated wrappers see it (WorldClassesSupport.h).
void forgetPathPoints(const QXPointVector* path);

void forgetPathPoints(const QXPointVector* path)
{
    lua_State* L = ScriptHost::state();
    if (!L || !path)
        return;
    for (const QXPoint& point : path->items())
        ScriptObjectTracker::forgetValue(L, const_cast<QXPoint*>(&point), "QXPoint");
}

}  // namespace worldapi

int tolua_world_path_values_open(lua_State*)
{
    static const int observer = QXAStar::destroyObservers().add(&forgetFinder);
    (void)observer;
    return 1;
}
