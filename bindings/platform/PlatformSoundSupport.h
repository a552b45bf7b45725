#pragma once

#include "bindings/BindingSupport.h"
#include "core/QXEventDispatcher.h"
#include "platform/sound/QXSound.h"
#include "platform/sound/QXSoundManager.h"

// Members written by hand; named as the script sees them so that their error
// texts name the script function.
namespace scriptapi {

inline QXSoundManager* instance()
{
    return QXSoundManager::instance;
}

}  // namespace scriptapi
