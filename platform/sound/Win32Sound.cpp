#include "platform/sound/Win32Sound.h"

#include <vector>

#include "assets/QXAssets.h"
#include "core/QXByteArray.h"
#include "platform/sound/SoundFile.h"
#include "platform/sound/SoundFileTable.h"
#include "platform/sound/SoundLevels.h"
#include "platform/sound/Win32SoundManager.h"

Win32Sound::Win32Sound(Win32SoundManager* manager) : mManager(manager)
{
    mListener = QXFunction::fromMethod(this, &Win32Sound::onDataLoaded);
    // The manager frees its sounds: a script's delete asks it first.
    setHolder(manager);
}

Win32Sound::~Win32Sound()
{
    detachForDelete();
}

void Win32Sound::detachForDelete()
{
    destroy();
    if (Win32SoundManager* manager = mManager.get())
        manager->forgetSound(this);
    QXSound::detachForDelete();
}

void Win32Sound::setVolume(float value)
{
    volume = value;
    applyVolume();
}

void Win32Sound::applyVolume()
{
    if (!buffer)
        return;
    Win32SoundManager* manager = mManager.get();
    float level = manager ? manager->levelFor(volume) : volume;
    buffer->SetVolume(soundBufferVolume(level));
}

void Win32Sound::setPan(float value)
{
    pan = value;
    if (buffer)
        buffer->SetPan(soundBufferPan(pan));
}

void Win32Sound::startBuffer()
{
    // Level and pan before the first period is mixed, so a sound started
    // while muted never sounds for a moment.
    buffer->SetPan(soundBufferPan(pan));
    applyVolume();
    buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
}

void Win32Sound::replay()
{
    if (!buffer) {
        mStartWhenDecoded = true;
        return;
    }
    stop();
    startBuffer();
}

void Win32Sound::stop()
{
    if (!buffer) {
        mStartWhenDecoded = false;
        return;
    }
    buffer->Stop();
    buffer->SetCurrentPosition(0);
}

void Win32Sound::pause()
{
    if (!buffer) {
        mStartWhenDecoded = false;
        return;
    }
    buffer->Stop();
}

void Win32Sound::resume()
{
    if (!buffer) {
        mStartWhenDecoded = true;
        return;
    }
    // The level may have changed while paused (master volume, muting).
    startBuffer();
}

bool Win32Sound::isDecoding() const
{
    return !buffer && mFile && mFile->decoding();
}

bool Win32Sound::isPlaying()
{
    if (!buffer)
        return isDecoding() && mStartWhenDecoded;
    DWORD status = 0;
    return SUCCEEDED(buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

void Win32Sound::destroy()
{
    if (!fileName.empty()) {
        if (QXAssets::instance)
            QXAssets::instance->removeLoad(fileName, mListener);
        fileName.clear();
    }
    mStartWhenDecoded = true;
    if (buffer) {
        buffer->Release();
        buffer = nullptr;
    }
    dropFile();
}

void Win32Sound::dropFile()
{
    std::shared_ptr<SoundFile> file = std::move(mFile);
    mFile.reset();
    if (!file)
        return;
    Win32SoundManager* manager = mManager.get();
    if (!manager)
        return;
    // A decode only this sound waited for is given up; the manager joins it
    // once it notices, so this never waits for the worker.
    const bool decoding = file->decoding();
    manager->soundFiles().detach(file);
    if (decoding)
        manager->watchDecodes();
}

void Win32Sound::load(const std::string& name, bool looping, int priority)
{
    if (name == fileName)
        return;
    if (!fileName.empty()) {
        if (QXAssets::instance)
            QXAssets::instance->removeLoad(fileName, mListener);
        fileName.clear();
    }
    fileName = name;
    loop = looping;
    if (QXAssets::instance)
        QXAssets::instance->loadFile(name, mListener, priority);
}

void Win32Sound::onDataLoaded(void*)
{
    // The queue hands its listeners what it built from the url's extension
    // (a config file for "*.txt", a texture for "*.png"), never bytes for
    // those: the sound reads the bytes the queue keeps for the url.
    const std::string url = fileName;
    fileName.clear();
    QXAssets* assets = QXAssets::instance;
    const QXAssets::Bytes bytes = assets && !url.empty() ? assets->getSharedBytes(url) : nullptr;
    Win32SoundManager* manager = mManager.get();
    if (!bytes || bytes->getLength() == 0 || !bytes->data() || !manager || !manager->device)
        return;
    if (buffer) {
        buffer->Release();
        buffer = nullptr;
    }
    dropFile();
    mStartWhenDecoded = true;
    mFile = manager->soundFiles().attach(manager->device, url, bytes, assets->completionFailures(url));
    // A file decoded already plays at once.
    if (pollDecode())
        manager->watchDecodes();
}

bool Win32Sound::pollDecode()
{
    if (!mFile || buffer)
        return false;
    if (mFile->decoding())
        return true;
    Win32SoundManager* manager = mManager.get();
    if (mFile->decoded() && manager && manager->device)
        manager->device->DuplicateSoundBuffer(mFile->buffer, &buffer);
    if (!buffer)
        dropFile();
    else if (mStartWhenDecoded)
        startBuffer();
    mStartWhenDecoded = true;
    return false;
}
