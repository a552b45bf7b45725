/*
 * Pairs with the type declaration in QXData, whose accessors are all inline.
 */
#include "core/QXData.h"

QX_DEFINE_TYPE(QXData, QXObject)
