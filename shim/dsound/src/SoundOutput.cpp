#include "SoundOutput.h"

#include <cstdio>

#include "SoundMixer.h"

namespace {

// About 11.6 ms at 44100 Hz: short enough for prompt starts, long enough
// that a loaded machine does not underrun.
constexpr Uint16 kPeriodFrames = 512;

}  // namespace

SoundOutput::SoundOutput(SoundMixer& mixer) : mMixer(mixer) {}

SoundOutput::~SoundOutput()
{
    close();
    if (mSubsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SoundOutput::init()
{
    std::lock_guard<std::mutex> guard(mLock);
    if (!mSubsystem) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        mSubsystem = true;
    }
    return true;
}

bool SoundOutput::start()
{
    std::lock_guard<std::mutex> guard(mLock);
    if (mStarted)
        return mDevice != 0;
    mStarted = true;
    int rate, channels;
    {
        std::lock_guard<std::mutex> mixing(mMixer.mutex());
        rate = mMixer.outputRate();
        channels = mMixer.outputChannels();
    }
    if (openLocked(rate, channels))
        return true;
    std::fprintf(stderr, "sound: the audio device did not open (%s); sounds play silent\n", SDL_GetError());
    return false;
}

bool SoundOutput::setFormat(int rate, int channels)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (mStarted)
        return openLocked(rate, channels);
    // The device opens in it at start().
    std::lock_guard<std::mutex> mixing(mMixer.mutex());
    mMixer.setOutputFormat(rate, channels);
    return true;
}

bool SoundOutput::openLocked(int rate, int channels)
{
    closeLocked();
    if (!mSubsystem) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        mSubsystem = true;
    }
    SDL_AudioSpec wanted = {};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = Uint8(channels);
    wanted.samples = kPeriodFrames;
    wanted.callback = &SoundOutput::fill;
    wanted.userdata = this;
    SDL_AudioSpec obtained = {};
    // Set before the device's thread exists, so that thread only reads them.
    mChannels = channels;
    {
        std::lock_guard<std::mutex> guard(mMixer.mutex());
        mMixer.setOutputFormat(rate, channels);
    }
    // No changes allowed: SDL converts to whatever the hardware takes, so
    // the callback always sees the format the mixer was told.
    mDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (mDevice == 0)
        return false;
    SDL_PauseAudioDevice(mDevice, 0);
    return true;
}

void SoundOutput::close()
{
    std::lock_guard<std::mutex> guard(mLock);
    closeLocked();
}

bool SoundOutput::isOpen()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mDevice != 0;
}

void SoundOutput::closeLocked()
{
    if (mDevice == 0)
        return;
    // Returns once the audio thread has stopped calling fill.
    SDL_CloseAudioDevice(mDevice);
    mDevice = 0;
}

void SDLCALL SoundOutput::fill(void* user, Uint8* stream, int length)
{
    auto* self = static_cast<SoundOutput*>(user);
    int frameBytes = int(sizeof(int16_t)) * self->mChannels;
    self->mMixer.render(reinterpret_cast<int16_t*>(stream), length / frameBytes);
}
