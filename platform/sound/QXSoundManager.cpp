#include "platform/sound/QXSoundManager.h"

QXSoundManager* QXSoundManager::instance = nullptr;

QXSoundManager::QXSoundManager() : mPrevious(instance)
{
    instance = this;
}

QXSoundManager::~QXSoundManager()
{
    if (instance == this)
        instance = mPrevious.get();
}
