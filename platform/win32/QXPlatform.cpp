/*
 * Holds the platform pointer and clears it when its target is destroyed.
 */
#include "platform/win32/QXPlatform.h"

QXPlatform* QXPlatform::instance = nullptr;

QXPlatform::~QXPlatform()
{
    if (instance == this)
        instance = nullptr;
}
