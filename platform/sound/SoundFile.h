#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/QXByteArray.h"
#include "core/QXFunction.h"
#include "dsound/DSound.h"
#include "platform/sound/SoundDecodeJob.h"
#include "platform/sound/SoundPcmBudget.h"

// One file as the sounds play it: decoded once, on a worker, into a buffer
// that never plays itself; every sound of the file plays a duplicate of it,
// which shares its PCM. Main thread only (the job's worker touches only the
// job). SoundFileTable keeps them.
struct SoundFile {
    SoundFile(std::string fileUrl, const std::shared_ptr<QXByteArray>& bytes) : url(std::move(fileUrl)), source(bytes)
    {
    }
    ~SoundFile()
    {
        if (buffer)
            buffer->Release();
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    bool decoding() const { return job != nullptr; }
    bool decoded() const { return buffer != nullptr; }
    // Decoded from these very bytes of the asset queue: the url removed and
    // loaded again is another file.
    bool decodedFrom(const std::shared_ptr<QXByteArray>& bytes) const
    {
        return !source.owner_before(bytes) && !bytes.owner_before(source);
    }

    const std::string url;
    const std::weak_ptr<QXByteArray> source;
    // While decoding.
    std::unique_ptr<SoundDecodeJob> job;
    // Once decoded, with the budget's share for its PCM.
    IDirectSoundBuffer8* buffer = nullptr;
    SoundPcmBudget::Charge charge;
    // The decode ended without a buffer: sounds waiting for it get none.
    bool failed = false;
    // The failure listeners the url had at each completion a sound of this
    // file waits on, run when the budget refuses the file.
    std::vector<QXFunction> failures;
    // Sounds holding or waiting for it.
    int users = 0;
};
