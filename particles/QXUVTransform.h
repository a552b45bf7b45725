#pragma once

#include "model/QXUVTransform.h"
