#pragma once

#include <string>

#include "bindings/BindingSupport.h"
#include "bindings/ScriptOwnership.h"
#include "bindings/model/ModelClassesSupport.h"
#include "bindings/world/WorldHeldBytes.h"
#include "core/QXByteArray.h"
#include "core/QXColor.h"
#include "core/QXFunction.h"
#include "core/QXPoint.h"
#include "core/QXPointVector.h"
#include "core/QXRay.h"
#include "core/QXVector3.h"
#include "core/QXVector4.h"
#include "display/QXImage.h"
#include "render/QXPlane.h"
#include "world/QXAStar.h"
#include "world/QXMap.h"
#include "world/QXMapUnit.h"
#include "world/QXOctree.h"
#include "world/QXSceneTree.h"
#include "world/QXShape3D.h"
#include "world/QXShapeFixed.h"
#include "world/QXShapeFixed3D.h"
#include "world/QXShapeImage.h"

// Members of the world classes written by hand, named as the script sees
// them.
namespace worldapi {

// --- QXShape ---

// One setSize asks for up to 5 MB of arrays (and as much again on the
// device once drawn): a collected shape is charged to the collector by them
// (the shape is self, index 1).
inline void setSize(QXShape* self, int vertexCapacity, int indexCapacity, lua_State* L)
{
    self->setSize(vertexCapacity, indexCapacity);
    ScriptOwnership::chargeHeld(L, 1, WorldHeldBytes::ofShape(*self));
}

// --- QXShape3D ---

// A corner left out or nil draws nothing and is no error.
inline void drawBoundBox(QXShape3D* self, const QXVector3* c0, const QXVector3* c1, const QXVector3* c2,
                         const QXVector3* c3, const QXVector3* c4, const QXVector3* c5, const QXVector3* c6,
                         const QXVector3* c7, bool filled)
{
    const QXVector3* corners[8] = {c0, c1, c2, c3, c4, c5, c6, c7};
    self->drawBoundBox(corners, filled);
}

// --- QXMap ---

// The array is emptied either way; a missing array reads as a damaged file.
// A map file of 2 MB makes a grid of 170 MB: a collected map is charged to
// the collector by its grid, as a scene is (the map is self, index 1).
inline bool init(QXMap* self, QXByteArray* data, std::string& url, lua_State* L)
{
    if (!data)
        return false;
    const bool ok = self->init(*data, url);
    ScriptOwnership::chargeHeld(L, 1, WorldHeldBytes::ofMap(*self));
    return ok;
}

inline void initMinimap(QXMap* self, std::string& url, int priority)
{
    self->initMinimap(url, priority);
}

// --- QXAStar ---

inline bool getBlock(QXAStar* self, int col, int row)
{
    return self->getBlock(col, row) != 0;
}

inline void setBlock(QXAStar* self, int col, int row, bool block)
{
    self->setBlock(col, row, block ? 1 : 0);
}

// Clears the script values of the points path holds (PathFinderValues.cpp).
void forgetPathPoints(const QXPointVector* path);

// A search empties and refills its result vector, which may move its
// points: values a script took from them earlier read as invalid from now.
inline QXPointVector* findPath(QXAStar* self, float x1, float y1, float x2, float y2, int range, bool direct)
{
    forgetPathPoints(&QXAStar::sharedResult());
    return self->findPath(x1, y1, x2, y2, range, direct);
}

inline QXPointVector* findPath(QXAStar* self, float x1, float y1, float x2, float y2, int range, bool direct,
                               QXFunction callback, QXPointVector* out)
{
    forgetPathPoints(out ? out : &QXAStar::sharedResult());
    return self->findPath(x1, y1, x2, y2, range, direct, callback, out);
}

}  // namespace worldapi

// QXMap.sRoleCont reads and writes the map's weak reference: stored without
// touching any count, read as nil once the container is gone.
#define TOLUA_DISABLE_tolua_get_QXMap_sRoleCont_ptr
#define TOLUA_DISABLE_tolua_set_QXMap_sRoleCont_ptr

static int tolua_get_QXMap_sRoleCont_ptr(lua_State* tolua_S)
{
    tolua_pushusertype(tolua_S, static_cast<void*>(QXMap::sRoleCont.get()), "QXDisplayContainer");
    return 1;
}

static int tolua_set_QXMap_sRoleCont_ptr(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!scriptObjectArg(tolua_S, 2, "QXDisplayContainer", 0, &tolua_err))
        tolua_error(tolua_S, "#vinvalid type in variable assignment.", &tolua_err);
    QXMap::sRoleCont = static_cast<QXDisplayContainer*>(tolua_tousertype(tolua_S, 2, nullptr));
    return 0;
}
