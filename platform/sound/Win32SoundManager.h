#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/QXWeakRef.h"
#include "dsound/DSound.h"
#include "platform/sound/QXSoundManager.h"
#include "platform/sound/SoundFileTable.h"

class QXScheduler;
class QXSoundWindow;
class Win32Sound;

// The sound manager over the DirectSound stand-in: one device with a 44100
// Hz 16-bit stereo primary buffer, and one secondary buffer per sound, a
// duplicate of its file's one decoded buffer.
class Win32SoundManager : public QXSoundManager {
public:
    static constexpr int kMaxPlaying = 32;

    struct Limits {
        // The PCM of every file the sounds hold, each counted once however
        // many sounds play it. A file whose decode would pass it fails to
        // load: one IO_ERROR line, then the url's failure listeners.
        uint64_t pcmBytes = uint64_t(512) << 20;
    };
    Limits limits;

    Win32SoundManager();
    // Deletes the sounds it handed out (scripts holding them see nil), then
    // joins the decodes it was left with and releases the device.
    ~Win32SoundManager() override;

    // Opens the device for the window and listens to its stage. Any failing
    // step ends it at once, silently, with `ready` false: sounds are still
    // handed out, but nothing loads or plays.
    void init(QXSoundWindow* window);

    void setVolume(float value) override;
    float getVolume() override { return volume; }
    QXSound* playSound(const std::string& fileName, bool loop, int priority) override;
    // A sound not handed out by this manager is ignored. The sound stops and
    // leaves the manager at once; inside a script call its memory goes at
    // the next flush.
    void destroySound(QXSound* sound) override;
    // A script deletes a sound it was handed: the manager lets it go.
    bool releaseHeld(QXObject* held) override;

    // Listener of the stage's VISIBLE, ACTIVATE, DEACTIVATE and RESIZE.
    void onWindowStateChanged(void* event);
    // The linear level a sound of the given volume plays at: 0 while muted.
    float levelFor(float soundVolume) const { return muted ? 0.0f : volume * soundVolume; }

    // Polls the decodes once per frame while any runs.
    void advance(float ms) override;
    // Joins the scheduler until the decodes are done.
    void watchDecodes();
    // Called by a sound being deleted.
    void forgetSound(Win32Sound* sound);
    // The files the sounds play, decoded once each.
    SoundFileTable& soundFiles() { return mFiles; }
    // The PCM the sounds hold, all files together.
    uint64_t pcmBytesHeld() const { return mFiles.budget().held(); }

    // Null until init succeeds.
    IDirectSound8* device = nullptr;
    IDirectSoundBuffer8* primaryBuffer = nullptr;
    // Every sound handed out, in creation order.
    std::vector<Win32Sound*> sounds;
    float volume = 1.0f;
    // True while the window is inactive, hidden or empty.
    bool muted = false;
    bool ready = false;

private:
    void releaseDevice();
    void listenToStage(bool listen);

    QXSoundWindow* mWindow = nullptr;
    // The window's stage; mWindow is used only while it lives.
    QXWeakRef<QXEventDispatcher> mStage;
    QXWeakRef<QXScheduler> mScheduler;
    // Goes after the destructor's body has deleted the sounds, which let go
    // of their files first.
    SoundFileTable mFiles{Limits().pcmBytes};
};
