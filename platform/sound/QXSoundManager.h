#pragma once

#include <string>

#include "core/QXEventDispatcher.h"
#include "core/QXWeakRef.h"

class QXSound;

// The sound service scripts reach through `instance`: hands out sounds (at
// most 32 playing at once), keeps a master volume and mutes everything while
// the window cannot be seen or is inactive.
class QXSoundManager : public QXEventDispatcher {
public:
    static QXSoundManager* instance;

    // Becomes the instance.
    QXSoundManager();
    // The manager this one replaced becomes the instance again, unless it
    // went first.
    ~QXSoundManager() override;

    virtual void setVolume(float volume) = 0;
    virtual float getVolume() = 0;
    // A sound for the file, null when none can be had; priority is that of
    // the file's request to the asset queue.
    virtual QXSound* playSound(const std::string& fileName, bool loop, int priority) = 0;
    virtual void destroySound(QXSound* sound) = 0;

private:
    QXWeakRef<QXSoundManager> mPrevious;
};
