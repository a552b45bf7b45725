#pragma once

#include <cmath>
#include <limits>

#include "bindings/BindingSupport.h"
#include "core/QXMatrix3D.h"
#include "core/QXObjectVector.h"
#include "core/QXRectangle.h"
#include "core/QXVector3.h"
#include "display/QXDisplayObject.h"
#include "render/QXCamera.h"
#include "render/QXRenderContext.h"
#include "render/QXRenderer.h"
#include "render/scene/QXReflectionMap.h"
#include "render/scene/QXShadowMap.h"

// Members written by hand, named as the script sees them so that their error
// texts name the script function.
namespace renderapi {

// A script number as an int: truncated toward zero, saturating at the int
// range, NaN as 0.
inline int toInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Sizes are truncated like every int argument, saturating.
template <class Map>
void createMapTexture(Map* self, double width, double height)
{
    self->createTexture(toInt(width), toInt(height));
}

}  // namespace renderapi
