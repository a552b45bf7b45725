#include "SoundOutput.h"

#include <chrono>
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
    {
        std::lock_guard<std::mutex> guard(mLock);
        mStopping = true;
    }
    mWake.notify_all();
    if (mWatch.joinable())
        mWatch.join();
    {
        std::lock_guard<std::mutex> guard(mLock);
        closeLocked();
    }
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

void SoundOutput::start()
{
    // Every buffer made asks: only the first may wait, and never for the
    // watch's reopening.
    if (mStarted.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> guard(mLock);
    if (mStarted.load(std::memory_order_relaxed))
        return;
    mStarted.store(true, std::memory_order_release);
    if (!reopenLocked())
        std::fprintf(stderr, "sound: the audio device did not open (%s); sounds play silent until it does\n",
                     SDL_GetError());
    mToldClosed = mDevice == 0;
    mWatch = std::thread(&SoundOutput::watch, this);
}

bool SoundOutput::setFormat(int rate, int channels)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (mStarted.load(std::memory_order_relaxed))
        return openLocked(rate, channels);
    // The device opens in it at start().
    std::lock_guard<std::mutex> mixing(mMixer.mutex());
    mMixer.setOutputFormat(rate, channels);
    return true;
}

bool SoundOutput::reopenLocked()
{
    int rate, channels;
    {
        std::lock_guard<std::mutex> mixing(mMixer.mutex());
        rate = mMixer.outputRate();
        channels = mMixer.outputChannels();
    }
    return openLocked(rate, channels);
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
    {
        std::lock_guard<std::mutex> guard(mMixer.mutex());
        mMixer.setOutputOpen(true);
    }
    SDL_PauseAudioDevice(mDevice, 0);
    return true;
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
    std::lock_guard<std::mutex> guard(mMixer.mutex());
    mMixer.setOutputOpen(false);
}

void SoundOutput::watch()
{
    std::unique_lock<std::mutex> lock(mLock);
    while (!mStopping) {
        const int waitMs = mDevice != 0 ? kLookEveryMs : kRetryEveryMs;
        mWake.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return mStopping; });
        if (mStopping)
            break;
        if (mDevice != 0) {
            // A device SDL lost stops calling back for good: it is closed and
            // opened again, now and then until it opens.
            if (SDL_GetAudioDeviceStatus(mDevice) != SDL_AUDIO_STOPPED)
                continue;
            std::fprintf(stderr, "sound: the audio device was lost; sounds play silent until it is back\n");
            closeLocked();
            mToldClosed = true;
        }
        if (reopenLocked() && mToldClosed) {
            std::fprintf(stderr, "sound: the audio device is back\n");
            mToldClosed = false;
        }
    }
}

void SDLCALL SoundOutput::fill(void* user, Uint8* stream, int length)
{
    auto* self = static_cast<SoundOutput*>(user);
    int frameBytes = int(sizeof(int16_t)) * self->mChannels;
    self->mMixer.render(reinterpret_cast<int16_t*>(stream), length / frameBytes);
}
