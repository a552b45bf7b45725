#pragma once

#include "core/QXAnimatable.h"

#include <functional>
#include <vector>

class EngineModules;

// One unit of device upload work, run by the step loader before asset
// requests; provided by the renderer.
struct QXUploadService {
    std::function<bool()> step;
};

// Runs loading work within a fixed wall-clock budget per frame: device
// uploads first, then asset requests, then its own list of load steps.
class QXStepLoader : public QXAnimatable {
public:
    static constexpr int kBudgetMs = 16;

    // Milliseconds of a monotonic clock.
    using Clock = std::function<int()>;
    // One unit of work of another kind; true when it did one.
    using WorkUnit = std::function<bool()>;

    static QXStepLoader* instance;

    QXStepLoader();
    ~QXStepLoader() override;

    // Inserted right after the last-listed step whose priority is not above
    // its own, so the step being worked on is never displaced.
    void addStep(QXObject* step);
    // Removes the last occurrence; nothing when absent. Not deleted.
    void removeStep(QXObject* step);
    // One unit of the current step; false when the list is empty.
    bool loadStep() override;
    void advance(float ms) override;

    const std::vector<QXWeakRef<QXObject>>& getSteps() const { return steps; }

    // The platform clock (a steady clock before the platform exists) unless
    // replaced; tests drive a fake one.
    Clock clock;
    // Takes the device's upload step from the modules, when one was provided.
    void useModules(const EngineModules& modules);
    // The device's upload step.
    WorkUnit uploadStep;

    // Not owned: a step deleted while listed is dropped unread.
    std::vector<QXWeakRef<QXObject>> steps;

private:
    void dropDeletedSteps();
};
