#pragma once

#include "bindings/BindingSupport.h"
#include "platform/input/QXTouchProcessor.h"
