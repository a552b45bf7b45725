#pragma once

#include <string>

#include "bindings/BindingSupport.h"
#include "core/QXByteArray.h"
#include "core/QXConfigFile.h"
#include "core/QXStringVector.h"
#include "core/QXXML.h"
