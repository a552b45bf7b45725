/*
 * Hands out sounds over one DirectSound device and keeps them in one list, which playSound extends
 * or reuses and which destroySound, releaseHeld and forgetSound shorten. Until init has succeeded,
 * playSound returns sounds without loading anything into them. Window events decide the muting,
 * and both muting and master volume reach the buffers through setVolume. While decodes run, the
 * scheduler calls advance, which lets the sounds take their finished files, reports refused ones
 * and leaves the scheduler when no work remains.
 */
#include "platform/sound/Win32SoundManager.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "core/QXEvent.h"
#include "core/QXFunction.h"
#include "core/QXLifetime.h"
#include "core/QXScheduler.h"
#include "platform/sound/QXSoundWindow.h"
#include "platform/sound/Win32Sound.h"

namespace {

// Adding and removing listeners both walk this list, so a type added here is also withdrawn.
constexpr int kWindowEvents[] = {QXEvent::VISIBLE, QXEvent::ACTIVATE, QXEvent::DEACTIVATE, QXEvent::RESIZE};

}  // namespace

Win32SoundManager::Win32SoundManager() = default;

Win32SoundManager::~Win32SoundManager()
{
    // The member list is emptied first because a sound being deleted calls forgetSound, which
    // would otherwise erase from the vector this loop walks.
    std::vector<Win32Sound*> handedOut;
    handedOut.swap(sounds);
    for (Win32Sound* sound : handedOut)
        delete sound;
    if (QXScheduler* scheduler = mScheduler.get())
        scheduler->removeAnimatable(this);
    listenToStage(false);
    releaseDevice();
}

// Used by the destructor and by init's failing steps, so either pointer may still be null. The
// buffer goes before the device that made it.
void Win32SoundManager::releaseDevice()
{
    if (primaryBuffer) {
        primaryBuffer->Release();
        primaryBuffer = nullptr;
    }
    if (device) {
        device->Release();
        device = nullptr;
    }
    ready = false;
}

void Win32SoundManager::listenToStage(bool listen)
{
    QXEventDispatcher* stage = mStage.get();
    if (!stage)
        return;
    QXFunction listener = QXFunction::fromMethod(this, &Win32SoundManager::onWindowStateChanged);
    for (int type : kWindowEvents) {
        if (listen)
            stage->addEventListener(type, listener);
        else
            stage->removeEventListener(type, listener);
    }
}

void Win32SoundManager::init(QXSoundWindow* window)
{
    // Once ready, a further call changes nothing; after a failed one, init can be tried again.
    if (ready || !window || !window->getSoundDispatcher())
        return;
    if (FAILED(DirectSoundCreate8(nullptr, &device, nullptr)) || !device ||
        FAILED(device->SetCooperativeLevel(window->getSoundWindowHandle(), DSSCL_PRIORITY))) {
        releaseDevice();
        return;
    }
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    // 2 channels of 2 bytes make a 4-byte block, and 44100 blocks a second make 176400 bytes; the
    // three fields must agree.
    format.nAvgBytesPerSec = 176400;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    if (FAILED(device->CreateSoundBuffer(&desc, &primaryBuffer, nullptr)) || !primaryBuffer ||
        FAILED(primaryBuffer->SetFormat(&format))) {
        releaseDevice();
        return;
    }
    ready = true;
    mWindow = window;
    mStage = window->getSoundDispatcher();
    listenToStage(true);
    // A window that is already hidden or inactive mutes from the start, not
    // from its next change.
    onWindowStateChanged(nullptr);
}

void Win32SoundManager::onWindowStateChanged(void* event)
{
    if (!mStage.get())
        return;
    bool shown = mWindow->isSoundShown();
    // Several events can report the same state, such as a resize of a shown window; the buffers
    // are touched only on a real change.
    if (shown == !muted)
        return;
    muted = !shown;
    // The master volume keeps its value; the call only makes each loaded sound recompute its level
    // with the new muting.
    setVolume(volume);
}

void Win32SoundManager::setVolume(float value)
{
    volume = value;
    // Every sound with data, paused ones too: a sound paused while muted
    // must resume at the level it should have, not silent.
    for (Win32Sound* sound : sounds)
        if (sound->hasData())
            sound->applyVolume();
}

QXSound* Win32SoundManager::playSound(const std::string& fileName, bool loop, int priority)
{
    // Counts the playing sounds and remembers the first idle one. With 32 playing the answer is
    // null even when an idle sound exists.
    int playing = 0;
    Win32Sound* idle = nullptr;
    for (Win32Sound* sound : sounds) {
        if (sound->isPlaying())
            ++playing;
        else if (!idle)
            idle = sound;
    }
    if (playing >= kMaxPlaying)
        return nullptr;
    Win32Sound* sound = idle;
    if (sound) {
        // An earlier holder of this idle sound still points at the same object, which now plays
        // the new file.
        sound->destroy();
        sound->volume = 1.0f;
    } else {
        sound = new Win32Sound(this);
        sounds.push_back(sound);
    }
    if (ready) {
        // A limit changed since holds from this load on.
        mFiles.budget().setLimit(limits.pcmBytes);
        sound->load(fileName, loop, priority);
    }
    return sound;
}

void Win32SoundManager::destroySound(QXSound* sound)
{
    auto found = std::find(sounds.begin(), sounds.end(), sound);
    if (found == sounds.end())
        return;
    Win32Sound* own = *found;
    // Taken off the list before it is freed, so the list never holds a pointer to freed memory.
    sounds.erase(found);
    QXLifetime::free(own);
}

bool Win32SoundManager::releaseHeld(QXObject* held)
{
    // Only addresses are compared, so an object that is not one of the sounds is simply not found.
    auto found = std::find(sounds.begin(), sounds.end(), held);
    if (found == sounds.end())
        return true;
    Win32Sound* sound = *found;
    sounds.erase(found);
    // Silent from the delete on, even while a script's count keeps it.
    sound->destroy();
    return true;
}

void Win32SoundManager::forgetSound(Win32Sound* sound)
{
    sounds.erase(std::remove(sounds.begin(), sounds.end(), sound), sounds.end());
}

void Win32SoundManager::watchDecodes()
{
    QXScheduler* scheduler = QXScheduler::instance();
    // Already on the current scheduler: joining again would register the manager twice. If the
    // instance has changed, the manager moves over to the new one.
    if (!scheduler || scheduler == mScheduler.get())
        return;
    if (QXScheduler* previous = mScheduler.get())
        previous->removeAnimatable(this);
    mScheduler = scheduler;
    scheduler->addAnimatable(this);
}

void Win32SoundManager::advance(float ms)
{
    // Refusals are gathered here and reported only after the sounds were polled, because their
    // listeners may change the list of sounds.
    std::vector<SoundFileTable::Refusal> refused;
    mFiles.poll(refused);
    // A sound's start touches only its own buffer, so the list stays as it is.
    for (Win32Sound* sound : sounds)
        sound->pollDecode();
    // Listeners run last: they may play, stop or delete sounds.
    QXLifetime::CallScope listening;
    for (const SoundFileTable::Refusal& refusal : refused) {
        std::printf("IO_ERROR: %s (its sound's %" PRIu64 " bytes of PCM would pass the %" PRIu64
                    " bytes all sounds may hold, %" PRIu64 " held)\n",
                    refusal.url.c_str(), refusal.pcmBytes, refusal.limit, refusal.held);
        std::fflush(stdout);
        for (const QXFunction& listener : refusal.failures)
            listener.execute(nullptr);
    }
    // Asked after the listeners, which may have started decodes of their own.
    if (mFiles.busy())
        return;
    if (QXScheduler* scheduler = mScheduler.get())
        scheduler->removeAnimatable(this);
    // Cleared so that the next watchDecodes sees no scheduler and joins again.
    mScheduler = nullptr;
}
