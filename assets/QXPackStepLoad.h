#pragma once

#include "core/QXEventDispatcher.h"
#include "core/QXWeakRef.h"

#include <map>
#include <string>

class QXPackFile;

// Inflates a pack's records one per load step, then raises OBJ_LOADED on the
// pack and deletes itself. It is the engine's own: the script that receives
// it as that event's target can neither delete nor dispose of it.
class QXPackStepLoad : public QXEventDispatcher {
public:
    static std::map<QXPackFile*, QXPackStepLoad*> active;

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
    void finish();
    // Ends the load of a pack that went: nothing is raised.
    void abandon();

    // The pack the load was started for, as the key of its entry in active.
    QXPackFile* mKey = nullptr;
};
