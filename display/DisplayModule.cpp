/*
 * Hands the type records of the display classes to the engine's modules under the name "display".
 */
#include "display/DisplayModule.h"

#include "core/EngineModules.h"
#include "display/QXDisplayContainer.h"
#include "display/QXDisplayObject.h"
#include "display/QXGrabImage.h"
#include "display/QXImage.h"
#include "display/QXImage3D.h"
#include "display/QXImageAnim.h"
#include "display/QXLayer.h"
#include "display/QXSprite.h"
#include "display/QXStage.h"

void registerDisplayModule(EngineModules& modules)
{
    // When enter answers false, the function returns before any record is added.
    if (!modules.enter("display"))
        return;
    modules.addTypes({&QXDisplayObject::sType, &QXDisplayContainer::sType, &QXSprite::sType, &QXStage::sType,
                      &QXImage::sType, &QXImage3D::sType, &QXImageAnim::sType, &QXGrabImage::sType, &QXLayer::sType});
}
