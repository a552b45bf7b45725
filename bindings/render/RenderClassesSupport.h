#pragma once

// What the render classes' package needs to compile.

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
