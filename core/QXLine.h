/*
 * Holds two vectors by value, with no behaviour of its own.
 */
#pragma once

#include "core/QXVector3.h"

struct QXLine {
    QXVector3 v1;
    QXVector3 v2;
};
