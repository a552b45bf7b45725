#pragma once

#include "core/QXEventDispatcher.h"
#include "core/QXWeakRef.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>

class PackRecordInflater;
class QXPackFile;

// Inflates a pack's records one after another, a slice per load step, then
// raises OBJ_LOADED on the pack and deletes itself. A small record takes one
// step; a large one is spread over as many as its slices, so no step stops a
// frame for long. It is the engine's own: the script that receives it as
// that event's target can neither delete nor dispose of it.
class QXPackStepLoad : public QXEventDispatcher {
public:
    static std::map<QXPackFile*, QXPackStepLoad*> active;

    // What one step inflates at most (bytes in or out): a few milliseconds.
    static constexpr size_t kSliceBytes = size_t(1) << 20;

    // At most one step load per pack; a second start does nothing.
    static void start(QXPackFile* pack, const std::string& folder);
    // Stops and deletes the pack's step load without raising anything.
    static void cancel(QXPackFile* pack);

    bool loadStep() override;
    bool isLoaded() override { return done; }
    void dispose() override {}

    bool done = false;
    // Read weakly: a pack a script deleted from inside one of its records'
    // listeners is dead at once, and its step load then ends quietly.
    QXWeakRef<QXPackFile> pack;
    uint32_t readOffset = 0;
    std::string folder;

private:
    QXPackStepLoad();
    // Inflates a slice of the record being read; once it is done (or
    // failed), hands it to the queue. Nothing of this object is touched
    // after that: a listener of the file may end the pack and this load.
    void continueRecord(QXPackFile* target);
    void finish();
    // Ends the load of a pack that went: nothing is raised.
    void abandon();

    // The pack the load was started for, as the key of its entry in active.
    QXPackFile* mKey = nullptr;
    // The record being inflated, and its full name.
    std::unique_ptr<PackRecordInflater> mInflating;
    std::string mInflatingName;
};
