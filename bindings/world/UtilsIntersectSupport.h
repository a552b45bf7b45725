#pragma once

#include "bindings/BindingSupport.h"
#include "core/QXObjectVector.h"
#include "core/QXRay.h"
#include "core/QXTypeVector.h"
#include "core/QXVector4.h"
#include "display/QXDisplayContainer.h"
#include "model/QXObj3D.h"
#include "world/QXRayPicker.h"

// Named as the script sees it so that its error texts name the script
// function.
namespace intersectapi {

inline QXObj3D* intersectRay(QXDisplayContainer* container, QXRay& ray, QXVector4& hit, QXTypeVector* skipTypes,
                             QXTypeVector* onlyTypes, QXObjectVector* results)
{
    return QXRayPicker::intersectRay(container, &ray, &hit, skipTypes, onlyTypes, results);
}

}  // namespace intersectapi
