#pragma once

#include "bindings/BindingSupport.h"
#include "core/QXByteArray.h"
#include "core/QXConfigFile.h"
#include "core/QXStringVector.h"
#include "core/QXXML.h"
#include "platform/win32/QXPlatform.h"

// Members written by hand; named as the script sees them.
namespace platformapi {

inline QXPlatform* platformInstance()
{
    return QXPlatform::instance;
}

}  // namespace platformapi
