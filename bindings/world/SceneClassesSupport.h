#pragma once

#include <string>

#include "bindings/BindingSupport.h"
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

inline std::string setSceneFile(QXScene* self, std::string url)
{
    return self->setSceneFile(url);
}

}  // namespace sceneapi
