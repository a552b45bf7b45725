#pragma once

#include "bindings/BindingSupport.h"
#include "core/QXFunction.h"
#include "core/QXTween.h"
#include "core/QXTweenProp.h"

// Free functions bound as members or statics; named as the script sees them
// so that their error texts name the script function.
namespace scriptapi {

inline void pushPool(QXTween* tween)
{
    if (tween)
        tween->pushPool();
}

}  // namespace scriptapi
