/*
 * Unpacks a pack record by record. A step either continues the open record, opens the next one or,
 * past the last byte, raises the event that ends the load. The static map ties a pack to its
 * running load. Completion, cancelling and the loss of the pack all take the load out of that map
 * and the step list before deleting it.
 */
#include "assets/QXPackStepLoad.h"

#include "assets/PackEntryName.h"
#include "assets/PackRecordInflater.h"
#include "assets/PackRecordReader.h"
#include "assets/QXAssets.h"
#include "assets/QXPackFile.h"
#include "assets/QXStepLoader.h"
#include "core/QXObjEvent.h"

std::map<QXPackFile*, QXPackStepLoad*> QXPackStepLoad::active;

QXPackStepLoad::QXPackStepLoad()
{
    // It deletes itself after its last step (or its pack's end does).
    keepFromScripts();
}

void QXPackStepLoad::start(QXPackFile* pack, const std::string& folder)
{
    if (!pack || active.count(pack))
        return;
    auto* load = new QXPackStepLoad();
    load->pack = pack;
    load->mKey = pack;
    load->folder = folder;
    active[pack] = load;
    if (QXStepLoader::instance)
        QXStepLoader::instance->addStep(load);
}

void QXPackStepLoad::cancel(QXPackFile* pack)
{
    auto it = active.find(pack);
    if (it == active.end())
        return;
    QXPackStepLoad* load = it->second;
    active.erase(it);
    if (QXStepLoader::instance)
        QXStepLoader::instance->removeStep(load);
    delete load;
}

bool QXPackStepLoad::loadStep()
{
    if (done)
        return true;
    QXPackFile* target = pack.get();
    if (!target) {
        abandon();
        return true;
    }
    if (mInflating) {
        continueRecord(target);
        return true;
    }
    QXByteArray* data = target->getData();
    uint32_t length = data ? data->getLength() : 0;
    if (readOffset < length) {
        PackRecordReader reader(data->data(), length, readOffset);
        PackRecordReader::Record record;
        // The pack was checked whole when it arrived; a record that no longer
        // reads ends the load rather than guessing where the next one starts.
        if (reader.next(record) != PackRecordReader::Result::Record) {
            // Makes the next step take the finish path, so listeners still get OBJ_LOADED.
            readOffset = length;
            return true;
        }
        // Moves past the record before it is inflated, so one for which beginRecord returns null
        // is skipped, not read again.
        readOffset = static_cast<uint32_t>(reader.offset());
        if (!record.name.empty() && QXAssets::instance) {
            mInflatingName = PackEntryName::resolve(folder, record.name);
            mInflating = QXAssets::instance->beginRecord(target->getSharedData(), record.dataOffset, record.dataLength,
                                                         mInflatingName, target);
            // The record's first slice goes in the step that read it.
            if (mInflating)
                continueRecord(target);
        }
        return true;
    }
    finish();
    return true;
}

void QXPackStepLoad::continueRecord(QXPackFile* target)
{
    const PackRecordInflater::State state = mInflating->step(kSliceBytes);
    if (state == PackRecordInflater::State::Counting || state == PackRecordInflater::State::Filling)
        return;
    // Locals keep the inflater and name alive through finishRecord, whose listeners may delete
    // this load. The emptied mInflating also sends the next step on to a new record.
    const std::unique_ptr<PackRecordInflater> inflater = std::move(mInflating);
    const std::string name = std::move(mInflatingName);
    mInflatingName.clear();
    if (QXAssets::instance)
        QXAssets::instance->finishRecord(name, *inflater, target);
}

void QXPackStepLoad::abandon()
{
    done = true;
    // The weak pack reads null by now, so the saved pointer serves as map key only and is not
    // dereferenced.
    auto it = active.find(mKey);
    if (it != active.end() && it->second == this)
        active.erase(it);
    if (QXStepLoader::instance)
        QXStepLoader::instance->removeStep(this);
    delete this;
}

void QXPackStepLoad::finish()
{
    done = true;
    QXPackFile* target = pack.get();
    // Unlisting before the dispatch means a listener that deletes the pack triggers a cancel that
    // finds nothing, which leaves the one delete below.
    active.erase(mKey);
    if (QXStepLoader::instance)
        QXStepLoader::instance->removeStep(this);
    QXEvent event(this, QXObjEvent::OBJ_LOADED);
    target->dispatch(&event);
    delete this;
}
