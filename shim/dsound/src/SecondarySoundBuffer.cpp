/*
 * Implements buffers that hold sound bytes and play them through a voice registered with the
 * shared mixer. create checks the format and size, allocates zeroed bytes and builds the object;
 * duplicate builds another voice over the same bytes. The methods then edit the voice, and the
 * mixer reads it while rendering, so both sides hold the mixer's mutex. Calls that depend on the
 * cursor or change how it moves enter through lockVoices, which first catches up with elapsed
 * time. A lock count kept with the bytes silences each voice sharing them until it returns to
 * zero.
 */
#include "SecondarySoundBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "SoundDevice.h"

namespace {

// One whole frame in the voice's 32.32 fixed-point cursor: the high 32 bits count frames, the low
// 32 bits hold the fraction.
constexpr uint64_t kOne = uint64_t(1) << 32;

// Accepts just what the mixer's four sample readers can decode. The alignment must match the
// sample layout, as 2 channels * 16 bits / 8 = 4 bytes, because later divisions by it turn bytes
// into frames.
bool isPlayableFormat(const WAVEFORMATEX& format)
{
    return format.wFormatTag == WAVE_FORMAT_PCM && (format.nChannels == 1 || format.nChannels == 2) &&
           (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
           format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8 &&
           format.nSamplesPerSec >= DSBFREQUENCY_MIN && format.nSamplesPerSec <= DSBFREQUENCY_MAX;
}

}  // namespace

HRESULT SecondarySoundBuffer::create(const std::shared_ptr<SoundDevice>& device, const DSBUFFERDESC& desc,
                                     IDirectSoundBuffer8** buffer)
{
    if (!desc.lpwfxFormat)
        return DSERR_INVALIDPARAM;
    if (!isPlayableFormat(*desc.lpwfxFormat))
        return DSERR_BADFORMAT;
    // The last test guarantees at least one whole frame, so the voice's frame count cannot be
    // zero.
    if (desc.dwBufferBytes < DSBSIZE_MIN || desc.dwBufferBytes > DSBSIZE_MAX ||
        desc.dwBufferBytes < desc.lpwfxFormat->nBlockAlign)
        return DSERR_INVALIDPARAM;
    // Zeroed pages are mapped lazily, so a large buffer costs memory only as
    // it is written.
    auto* data = static_cast<uint8_t*>(std::calloc(desc.dwBufferBytes, 1));
    if (!data)
        return DSERR_OUTOFMEMORY;
    std::shared_ptr<SoundSamples> samples;
    try {
        samples = std::make_shared<SoundSamples>(data, desc.dwBufferBytes);
    } catch (const std::bad_alloc&) {
        // No SoundSamples exists yet to refer to the bytes, so they are freed by hand here.
        std::free(data);
        return DSERR_OUTOFMEMORY;
    }
    // The first sound made opens the device, before anything can play; a
    // decode worker that makes it keeps the open off the frame loop.
    if (device->output)
        device->output->start();
    try {
        *buffer = new SecondarySoundBuffer(device, desc.dwFlags, *desc.lpwfxFormat, samples);
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    return DS_OK;
}

HRESULT SecondarySoundBuffer::duplicate(IDirectSoundBuffer8** buffer)
{
    SecondarySoundBuffer* copy = nullptr;
    try {
        copy = new SecondarySoundBuffer(mDevice, mFlags, mFormat, mSamples);
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    // Taken only after construction: the constructor locks this same non-recursive mutex to
    // register the voice, and holding it across the new would deadlock.
    std::lock_guard<std::mutex> guard(mDevice->mixer.mutex());
    copy->mVolume = mVolume;
    copy->mPan = mPan;
    copy->mVoice.playRate = mVoice.playRate;
    // The copied volume and pan do not reach the mixer by themselves; it reads the gains derived
    // from them.
    copy->updateGains();
    *buffer = copy;
    return DS_OK;
}

SecondarySoundBuffer::SecondarySoundBuffer(const std::shared_ptr<SoundDevice>& device, DWORD flags,
                                           const WAVEFORMATEX& format, const std::shared_ptr<SoundSamples>& samples)
    : mDevice(device), mFlags(flags), mBytes(samples->size), mFormat(format), mSamples(samples), mData(samples->bytes)
{
    // Only the plain structure is kept, so the stored format must not announce extra bytes after
    // it.
    mFormat.cbSize = 0;
    mVoice.samples = mSamples.get();
    mVoice.data = mData;
    // Rounds down to whole frames: 10 bytes at 4 bytes a frame give 2 frames, and the last 2 bytes
    // are not played.
    mVoice.frames = mBytes / mFormat.nBlockAlign;
    mVoice.channels = mFormat.nChannels;
    mVoice.bits = mFormat.wBitsPerSample;
    mVoice.sourceRate = mFormat.nSamplesPerSec;
    mVoice.playRate = mFormat.nSamplesPerSec;
    // Registration comes last, because a render on another thread may read the voice as soon as
    // the mixer has it.
    std::lock_guard<std::mutex> guard(mDevice->mixer.mutex());
    mDevice->mixer.add(&mVoice);
}

SecondarySoundBuffer::~SecondarySoundBuffer()
{
    // The mixer keeps a raw pointer to mVoice, so it must let go before the member dies. The guard
    // unlocks at the end of this body, before mDevice can drop the last reference to the mutex's
    // owner.
    std::lock_guard<std::mutex> guard(mDevice->mixer.mutex());
    mDevice->mixer.remove(&mVoice);
    // Locks given up with the buffer: the other sharers play again.
    mSamples->locks -= mLocks;
}

std::unique_lock<std::mutex> SecondarySoundBuffer::lockVoices()
{
    std::unique_lock<std::mutex> lock(mDevice->mixer.mutex());
    // Must run before the caller changes anything: otherwise a new rate or playing state would be
    // applied to time that has already passed.
    mDevice->mixer.followClock();
    return lock;
}

ULONG SecondarySoundBuffer::AddRef()
{
    return mRefs.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG SecondarySoundBuffer::Release()
{
    ULONG left = mRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT SecondarySoundBuffer::GetCaps(DSBCAPS* caps)
{
    if (!caps || caps->dwSize != sizeof(DSBCAPS))
        return DSERR_INVALIDPARAM;
    caps->dwFlags = mFlags | DSBCAPS_LOCSOFTWARE;
    caps->dwBufferBytes = mBytes;
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

DWORD SecondarySoundBuffer::writeCursor() const
{
    DWORD play = DWORD(mVoice.position >> 32) * mFormat.nBlockAlign;
    if (!mVoice.playing)
        return play;
    // The mixer may already hold up to one period past the play cursor.
    const SoundMixer& mixer = mDevice->mixer;
    uint64_t rate = mVoice.playRate ? mVoice.playRate : mVoice.sourceRate;
    // Converts 1024 output frames to source frames, rounding up. At 22050 Hz into a 48000 Hz
    // output that is 470.4, so 471 frames, or 1884 bytes in 16-bit stereo. From play offset 1000
    // in a 2000-byte buffer the sum 2884 wraps to 884.
    uint64_t lead = (rate * 1024 + uint64_t(mixer.outputRate()) - 1) / uint64_t(mixer.outputRate());
    return DWORD((uint64_t(play) + lead * mFormat.nBlockAlign) % mBytes);
}

HRESULT SecondarySoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write)
{
    if (!play && !write)
        return DSERR_INVALIDPARAM;
    std::unique_lock<std::mutex> guard = lockVoices();
    if (play)
        *play = DWORD(mVoice.position >> 32) * mFormat.nBlockAlign;
    if (write)
        *write = writeCursor();
    return DS_OK;
}

HRESULT SecondarySoundBuffer::GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten)
{
    if (!format) {
        if (!sizeWritten)
            return DSERR_INVALIDPARAM;
        *sizeWritten = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    DWORD size = std::min<DWORD>(sizeAllocated, sizeof(WAVEFORMATEX));
    std::memcpy(format, &mFormat, size);
    if (sizeWritten)
        *sizeWritten = size;
    return DS_OK;
}

HRESULT SecondarySoundBuffer::GetVolume(LONG* volume)
{
    if (!volume)
        return DSERR_INVALIDPARAM;
    if (!(mFlags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> guard(mDevice->mixer.mutex());
    *volume = mVolume;
    return DS_OK;
}

HRESULT SecondarySoundBuffer::GetPan(LONG* pan)
{
    if (!pan)
        return DSERR_INVALIDPARAM;
    if (!(mFlags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> guard(mDevice->mixer.mutex());
    *pan = mPan;
    return DS_OK;
}

HRESULT SecondarySoundBuffer::GetFrequency(DWORD* frequency)
{
    if (!frequency)
        return DSERR_INVALIDPARAM;
    if (!(mFlags & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> guard(mDevice->mixer.mutex());
    *frequency = mVoice.playRate;
    return DS_OK;
}

HRESULT SecondarySoundBuffer::GetStatus(DWORD* status)
{
    if (!status)
        return DSERR_INVALIDPARAM;
    // Catching up may end a one-shot voice, so a sound that ran out while the output was not
    // mixing reports as stopped.
    std::unique_lock<std::mutex> guard = lockVoices();
    *status = 0;
    if (mVoice.playing)
        *status = DSBSTATUS_PLAYING | (mVoice.looping ? DSBSTATUS_LOOPING : 0u);
    return DS_OK;
}

HRESULT SecondarySoundBuffer::Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                                   DWORD flags)
{
    if (!part1 || !bytes1)
        return DSERR_INVALIDPARAM;
    std::unique_lock<std::mutex> guard = lockVoices();
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = mBytes;
    } else if (flags & DSBLOCK_FROMWRITECURSOR) {
        offset = writeCursor();
    }
    // Checked after the flags have replaced offset and bytes. A length of at most mBytes also
    // keeps a wrapped second part from overlapping the first.
    if (offset >= mBytes || bytes == 0 || bytes > mBytes)
        return DSERR_INVALIDPARAM;
    // Splits the range at the end of the data: 300 bytes from offset 800 of 1000 give 200 there
    // and 100 from the start.
    DWORD first = std::min(bytes, mBytes - offset);
    DWORD second = bytes - first;
    if (second > 0 && (!part2 || !bytes2))
        return DSERR_INVALIDPARAM;
    *part1 = mData + offset;
    *bytes1 = first;
    if (part2)
        *part2 = second > 0 ? mData : nullptr;
    if (bytes2)
        *bytes2 = second;
    // Two counts: the shared one silences every voice on these bytes, while this buffer's own lets
    // the destructor give back exactly what it still holds.
    ++mLocks;
    ++mSamples->locks;
    return DS_OK;
}

HRESULT SecondarySoundBuffer::Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2)
{
    auto* first = static_cast<uint8_t*>(part1);
    // The length is compared with the room left after first, which avoids forming a pointer past
    // the data. A second part can begin only at the start of the data, as Lock hands it out.
    if (!first || first < mData || first >= mData + mBytes || bytes1 > DWORD(mData + mBytes - first))
        return DSERR_INVALIDPARAM;
    if (part2 && (part2 != mData || bytes2 > mBytes))
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(mDevice->mixer.mutex());
    // Without this check a buffer that holds no lock could cancel one held by a duplicate.
    if (mLocks == 0)
        return DSERR_INVALIDCALL;
    --mLocks;
    --mSamples->locks;
    return DS_OK;
}

HRESULT SecondarySoundBuffer::Play(DWORD reserved, DWORD priority, DWORD flags)
{
    if (reserved != 0)
        return DSERR_INVALIDPARAM;
    std::unique_lock<std::mutex> guard = lockVoices();
    // The cursor is left alone, so playing resumes where Stop left it, and a call during play
    // changes only the looping.
    mVoice.playing = true;
    mVoice.looping = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
}

HRESULT SecondarySoundBuffer::SetCurrentPosition(DWORD position)
{
    if (position >= mBytes)
        return DSERR_INVALIDPARAM;
    std::unique_lock<std::mutex> guard = lockVoices();
    // Rounds down to a frame and clears the fraction: byte 10 at 4 bytes a frame becomes frame 2,
    // read back as byte 8.
    mVoice.position = uint64_t(position / mFormat.nBlockAlign) * kOne;
    return DS_OK;
}

HRESULT SecondarySoundBuffer::SetFormat(const WAVEFORMATEX* format)
{
    // Only the primary buffer's format can change.
    return DSERR_INVALIDCALL;
}

// The caller holds the mixer's lock, since rendering reads both gains. Volume -2000 gives 0.1;
// with pan 2000 the left side is cut by another 0.1 to 0.01 and the right stays at 0.1.
void SecondarySoundBuffer::updateGains()
{
    SoundMixer::gainsOf(mVolume, mPan, &mVoice.gainLeft, &mVoice.gainRight);
}

HRESULT SecondarySoundBuffer::SetVolume(LONG volume)
{
    if (!(mFlags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    // A plain lock is enough here, because gains do not affect how far the cursor moves.
    std::lock_guard<std::mutex> guard(mDevice->mixer.mutex());
    mVolume = volume;
    updateGains();
    return DS_OK;
}

HRESULT SecondarySoundBuffer::SetPan(LONG pan)
{
    if (!(mFlags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(mDevice->mixer.mutex());
    mPan = pan;
    updateGains();
    return DS_OK;
}

HRESULT SecondarySoundBuffer::SetFrequency(DWORD frequency)
{
    if (!(mFlags & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    std::unique_lock<std::mutex> guard = lockVoices();
    // Stores the format's own rate for the original setting, so GetFrequency reports a real
    // frequency.
    mVoice.playRate = frequency == DSBFREQUENCY_ORIGINAL ? mFormat.nSamplesPerSec : frequency;
    return DS_OK;
}

HRESULT SecondarySoundBuffer::Stop()
{
    // Brings the cursor up to the present before freezing it; the position is kept for the next
    // Play.
    std::unique_lock<std::mutex> guard = lockVoices();
    mVoice.playing = false;
    return DS_OK;
}
