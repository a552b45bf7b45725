#pragma once

#include <memory>
#include <string>

#include "core/QXFunction.h"
#include "core/QXWeakRef.h"
#include "dsound/DSound.h"
#include "platform/sound/QXSound.h"

struct SoundFile;
class Win32SoundManager;

// A sound over one secondary buffer. Its file comes through the asset queue
// and is decoded whole on a worker thread, once for every sound that plays
// it: the sound's buffer is a duplicate of the file's, sharing its PCM (see
// SoundFileTable). Until the buffer exists the sound remembers what it was
// told (volume, pan, stop, pause, resume) and starts, or not, once the
// decode is done. While the decode runs the sound counts as playing, unless
// stopped or paused, as it will be a moment later.
class Win32Sound : public QXSound {
public:
    // Plays for the manager's master volume and muting.
    explicit Win32Sound(Win32SoundManager* manager);
    // Tells the manager, which forgets it.
    ~Win32Sound() override;
    // A sound deleted while a script call runs stops and leaves its manager
    // at once; its memory goes at the next flush.
    void detachForDelete() override;

    float getVolume() override { return volume; }
    void setVolume(float value) override;
    float getPan() override { return pan; }
    void setPan(float value) override;
    void replay() override;
    void stop() override;
    void pause() override;
    void resume() override;
    bool isPlaying() override;
    bool hasData() override { return buffer != nullptr; }
    void destroy() override;

    // Requests the file from the asset queue; nothing when that file is
    // already pending, and a pending load of another file is withdrawn.
    void load(const std::string& name, bool looping, int priority);
    // The asset queue's listener (arg: the file's QXByteArray).
    void onDataLoaded(void* bytes);
    // Takes its buffer once the file's decode has finished and starts it
    // unless the sound was stopped or paused meanwhile; a file that gave no
    // buffer leaves the sound empty. True while the decode still runs.
    bool pollDecode();
    bool isDecoding() const;
    // Sets the buffer's volume from this sound's volume, the master volume
    // and the muting.
    void applyVolume();

    // Null until the data has arrived and been decoded.
    IDirectSoundBuffer8* buffer = nullptr;
    float volume = 1.0f;
    // -1 is full left, 1 full right.
    float pan = 0.0f;
    bool loop = false;
    // The file being loaded; empty when none is pending.
    std::string fileName;

private:
    void startBuffer();
    void dropFile();

    QXWeakRef<Win32SoundManager> mManager;
    // The listener given to the asset queue; the same handle withdraws it.
    QXFunction mListener;
    // The file it plays or waits for.
    std::shared_ptr<SoundFile> mFile;
    // Whether a sound whose decode is running starts once it is done.
    bool mStartWhenDecoded = true;
};
