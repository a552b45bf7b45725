#pragma once

#include "core/QXEventDispatcher.h"

#include <map>
#include <string>

class QXPackFile;

// Inflates a pack's records one per load step, then raises OBJ_LOADED on the
// pack and deletes itself.
class QXPackStepLoad : public QXEventDispatcher {
public:
    static std::map<QXPackFile*, QXPackStepLoad*> active;

    // At most one step load per pack; a second start does nothing.
    static void start(QXPackFile* pack, const std::string& folder);
    // Stops and deletes the pack's step load without raising anything.
    static void cancel(QXPackFile* pack);

    bool loadStep() override;
    bool isLoaded() override { return done; }

    bool done = false;
    QXPackFile* pack = nullptr;
    uint32_t readOffset = 0;
    std::string folder;

private:
    QXPackStepLoad() = default;
    void finish();
};
