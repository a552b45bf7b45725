#include "platform/sound/SoundFileTable.h"

#include <algorithm>
#include <new>

#include "platform/sound/SoundDecodeJob.h"

SoundFileTable::SoundFileTable(uint64_t limit) : mBudget(std::make_shared<SoundPcmBudget>(limit)) {}

SoundFileTable::~SoundFileTable()
{
    // Every worker stops at its next look at the flag, all at once.
    for (const std::shared_ptr<SoundFile>& file : mFiles)
        if (file->job)
            file->job->cancel();
    for (const std::unique_ptr<SoundDecodeJob>& job : mRetired)
        job->cancel();
    mFiles.clear();
    mRetired.clear();
}

std::shared_ptr<SoundFile> SoundFileTable::attach(IDirectSound8* device, const std::string& url,
                                                  const std::shared_ptr<QXByteArray>& bytes,
                                                  std::vector<QXFunction> failures)
{
    for (const std::shared_ptr<SoundFile>& file : mFiles) {
        if (file->url != url || !file->decodedFrom(bytes))
            continue;
        // Decoded already: this load succeeded. Still decoding: its
        // listeners wait with the others.
        if (file->decoding())
            file->failures.insert(file->failures.end(), failures.begin(), failures.end());
        ++file->users;
        return file;
    }
    std::shared_ptr<SoundFile> file;
    try {
        // The decode reads a copy of its own: the asset queue's bytes stay
        // free to change or go while the worker runs.
        std::vector<uint8_t> copy(bytes->data(), bytes->data() + bytes->getLength());
        file = std::make_shared<SoundFile>(url, bytes);
        file->failures = std::move(failures);
        file->job = std::make_unique<SoundDecodeJob>(device, std::move(copy), mBudget);
        mFiles.push_back(file);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    file->users = 1;
    return file;
}

void SoundFileTable::detach(const std::shared_ptr<SoundFile>& file)
{
    if (!file || --file->users > 0)
        return;
    drop(file);
}

void SoundFileTable::drop(const std::shared_ptr<SoundFile>& file)
{
    auto found = std::find(mFiles.begin(), mFiles.end(), file);
    if (found == mFiles.end())
        return;
    mFiles.erase(found);
    if (file->job) {
        file->job->cancel();
        retire(std::move(file->job));
    }
}

void SoundFileTable::poll(std::vector<Refusal>& refused)
{
    std::vector<std::shared_ptr<SoundFile>> ended;
    for (const std::shared_ptr<SoundFile>& file : mFiles) {
        if (!file->job || !file->job->finished())
            continue;
        DecodedMp3 outcome = file->job->takeOutcome();
        file->job.reset();
        if (outcome.buffer) {
            file->buffer = outcome.buffer;
            file->charge = std::move(outcome.charge);
            // Only a refusal calls them.
            file->failures.clear();
            continue;
        }
        file->failed = true;
        if (outcome.refused) {
            Refusal refusal;
            refusal.url = file->url;
            refusal.pcmBytes = outcome.pcmBytes;
            refusal.held = mBudget->held();
            refusal.limit = mBudget->limit();
            refusal.failures.swap(file->failures);
            refused.push_back(std::move(refusal));
        }
        file->failures.clear();
        ended.push_back(file);
    }
    // A file that gave no buffer is decoded again by the next sound that
    // asks for it: the budget may have room by then.
    for (const std::shared_ptr<SoundFile>& file : ended)
        drop(file);
    mRetired.erase(std::remove_if(mRetired.begin(), mRetired.end(),
                                  [](const std::unique_ptr<SoundDecodeJob>& job) { return job->finished(); }),
                   mRetired.end());
}

bool SoundFileTable::busy() const
{
    return !mRetired.empty() || std::any_of(mFiles.begin(), mFiles.end(),
                                            [](const std::shared_ptr<SoundFile>& file) { return file->decoding(); });
}

void SoundFileTable::retire(std::unique_ptr<SoundDecodeJob> job)
{
    if (job)
        mRetired.push_back(std::move(job));
}
