#pragma once

#include <string>

#include "bindings/BindingSupport.h"
#include "bindings/ScriptOwnership.h"
#include "bindings/world/WorldHeldBytes.h"
#include "display/QXDisplayContainer.h"
#include "display/QXRenderTexture.h"
#include "world/QXLamp.h"
#include "world/QXMap.h"
#include "world/QXOctree.h"
#include "world/QXScene.h"
#include "world/QXSceneObj.h"
#include "world/QXSceneTree.h"
#include "world/QXTerrain.h"

// Members of the scene class written by hand, named as the script sees them.
namespace sceneapi {

// Copies: the scene's strings change with later loads and saves.
inline std::string getResUrl(QXScene* self)
{
    return self->getResUrl();
}

// What a scene builds for itself (an empty scene's terrain and map, a
// scene made again) can pass 400 MB while its userdata is a few bytes: a
// collected scene is charged to the collector by what it now holds, so a
// game that drops a level's scene for the next one does not keep every
// level alive until the Lua heap alone asks for a collection. A terrain
// from the cache and a map from the asset queue are not the scene's and are
// not charged. The scene is the value at index 1 (self).
inline void chargeHeld(QXScene* self, lua_State* L)
{
    ScriptOwnership::chargeHeld(L, 1, WorldHeldBytes::ofScene(*self));
}

inline std::string setSceneFile(QXScene* self, std::string url, lua_State* L)
{
    std::string result = self->setSceneFile(url);
    chargeHeld(self, L);
    return result;
}

inline void initWithEmpty(QXScene* self, int col, int row, int tile, int tileSize, int mapTileSize, int exportSize,
                          lua_State* L)
{
    self->initWithEmpty(col, row, tile, tileSize, mapTileSize, exportSize);
    chargeHeld(self, L);
}

inline void changeScene(QXScene* self, int colOffset, int rowOffset, int col, int row, int tileSize, lua_State* L)
{
    self->changeScene(colOffset, rowOffset, col, row, tileSize);
    chargeHeld(self, L);
}

}  // namespace sceneapi
