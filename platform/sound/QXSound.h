#pragma once

#include "core/QXObject.h"

// One sound handed out by the sound manager: loaded or loading, playing,
// paused or finished, with its own volume, pan and looping. It has no type
// record of its own and counts as a QXObject instance.
class QXSound : public QXObject {
public:
    // Length and position are not supported: 0, 0 and nothing.
    virtual unsigned getLength() { return 0; }
    virtual unsigned getPosition() { return 0; }
    virtual void setPosition(unsigned position) {}
    virtual float getVolume() = 0;
    virtual void setVolume(float volume) = 0;
    virtual float getPan() = 0;
    virtual void setPan(float pan) = 0;
    virtual void replay() = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual bool isPlaying() = 0;
    // True once the sound's data is decoded and ready to play.
    virtual bool hasData() = 0;
    // Drops the data and any pending load; the object stays usable.
    virtual void destroy() = 0;
};
