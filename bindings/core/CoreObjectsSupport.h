#pragma once

#include <string>

#include "bindings/BindingSupport.h"
#include "core/QXAnimatable.h"
#include "core/QXData.h"
#include "core/QXEventDispatcher.h"
#include "core/QXFunction.h"
#include "core/QXObject.h"
#include "core/QXObjectVector.h"

// Free functions bound as members or statics; named as the script sees them
// so that their error texts name the script function.
namespace scriptapi {

// TYPE with nil looks up the empty name, which no class has.
inline QXObject::Type* TYPE(const char* name)
{
    return QXObject::TYPE(name ? std::string(name) : std::string());
}

}  // namespace scriptapi
