#include "platform/sound/QXSoundManager.h"

QXSoundManager* QXSoundManager::instance = nullptr;

QXSoundManager::QXSoundManager() : mPrevious(instance)
{
    instance = this;
    // The one instance of the run: never the script's to free.
    keepFromScripts();
}

QXSoundManager::~QXSoundManager()
{
    if (instance == this)
        instance = mPrevious.get();
}
