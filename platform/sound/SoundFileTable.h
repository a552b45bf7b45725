#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/QXByteArray.h"
#include "core/QXFunction.h"
#include "dsound/DSound.h"
#include "platform/sound/SoundFile.h"
#include "platform/sound/SoundPcmBudget.h"

class SoundDecodeJob;

// The files the sounds play, each decoded once however many sounds play it,
// with the PCM of all of them held to one budget. A file stays while a sound
// holds or waits for it, and goes with the last. Main thread only.
class SoundFileTable {
public:
    // A file the budget refused: what the failure line and listeners need.
    struct Refusal {
        std::string url;
        uint64_t pcmBytes = 0;
        uint64_t held = 0;
        uint64_t limit = 0;
        std::vector<QXFunction> failures;
    };

    explicit SoundFileTable(uint64_t limit);
    // Cancels running decodes and joins them.
    ~SoundFileTable();
    SoundFileTable(const SoundFileTable&) = delete;
    SoundFileTable& operator=(const SoundFileTable&) = delete;

    // The file for the url as these bytes hold it, for one more sound: the
    // one decoded or being decoded from them, else a new decode of a copy of
    // them. `failures` are the url's failure listeners at this completion.
    // Null when the copy cannot be made.
    std::shared_ptr<SoundFile> attach(IDirectSound8* device, const std::string& url,
                                      const std::shared_ptr<QXByteArray>& bytes, std::vector<QXFunction> failures);
    // A sound let go of the file; the last one takes it out of the table,
    // its buffer with it once the sound's shared pointer goes.
    void detach(const std::shared_ptr<SoundFile>& file);
    // Takes every finished decode: a file with a buffer is ready for its
    // sounds, one without leaves the table (its sounds find it failed).
    // Refused files are added to `refused`.
    void poll(std::vector<Refusal>& refused);
    // Decodes still run, given up ones too.
    bool busy() const;
    // Takes a decode given up while it still ran; joined once done.
    void retire(std::unique_ptr<SoundDecodeJob> job);

    SoundPcmBudget& budget() { return *mBudget; }
    const SoundPcmBudget& budget() const { return *mBudget; }
    size_t size() const { return mFiles.size(); }

private:
    void drop(const std::shared_ptr<SoundFile>& file);

    std::shared_ptr<SoundPcmBudget> mBudget;
    std::vector<std::shared_ptr<SoundFile>> mFiles;
    std::vector<std::unique_ptr<SoundDecodeJob>> mRetired;
};
