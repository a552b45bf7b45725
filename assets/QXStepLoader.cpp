/*
 * Spends a limited time per frame on loading work, one unit at a time. The back of the list is the
 * current step. Steps are held weakly, so deleted ones are swept out before a step is run or
 * added.
 */
#include "assets/QXStepLoader.h"

#include <algorithm>

#include "core/EngineModules.h"

#include "assets/QXAssets.h"
#include "platform/win32/QXPlatform.h"

#include <chrono>

QXStepLoader* QXStepLoader::instance = nullptr;

QXStepLoader::QXStepLoader()
{
    instance = this;
    clock = [] {
        if (QXPlatform::instance)
            return QXPlatform::instance->getSystemTime();
        using namespace std::chrono;
        static const steady_clock::time_point start = steady_clock::now();
        return static_cast<int>(duration_cast<milliseconds>(steady_clock::now() - start).count());
    };
}

QXStepLoader::~QXStepLoader()
{
    if (instance == this)
        instance = nullptr;
}

void QXStepLoader::dropDeletedSteps()
{
    steps.erase(std::remove_if(steps.begin(), steps.end(), [](const QXWeakRef<QXObject>& s) { return !s; }),
                steps.end());
}

void QXStepLoader::addStep(QXObject* step)
{
    if (!step)
        return;
    dropDeletedSteps();
    int priority = step->stepPriority();
    size_t i = steps.size();
    // Scans from the back, the end that runs first. With priorities [0, 5], a new 5 gives [0, 5,
    // 5] with the old 5 still last, while a new 2 goes in front of the 0 and runs after it.
    while (i > 0) {
        if (steps[i - 1]->stepPriority() <= priority) {
            steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(i - 1), QXWeakRef<QXObject>(step));
            return;
        }
        --i;
    }
    steps.insert(steps.begin(), QXWeakRef<QXObject>(step));
}

void QXStepLoader::removeStep(QXObject* step)
{
    for (size_t i = steps.size(); i > 0; --i) {
        if (steps[i - 1].get() == step) {
            steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(i - 1));
            return;
        }
    }
}

bool QXStepLoader::loadStep()
{
    dropDeletedSteps();
    if (steps.empty())
        return false;
    QXObject* step = steps.back().get();
    // A step may finish and remove (even delete) itself inside loadStep; it is
    // only touched again when it reports it has nothing left.
    if (step->isLoaded() || !step->loadStep())
        removeStep(step);
    // True even for a step just dropped, so the caller goes on to the next one.
    return true;
}

void QXStepLoader::useModules(const EngineModules& modules)
{
    if (const auto* upload = modules.find<QXUploadService>())
        uploadStep = upload->step;
}

void QXStepLoader::advance(float ms)
{
    if (QXAssets::instance)
        QXAssets::instance->beginFrame();
    int start = clock();
    // The clock is read between units, and continue jumps to that check too. After units ending at
    // 10 and 15 ms another starts, and it may overrun; at 16 the loop stops.
    do {
        if (uploadStep && uploadStep())
            continue;
        if (QXAssets::instance && QXAssets::instance->loadStep())
            continue;
        if (!loadStep())
            break;
    } while (clock() - start < kBudgetMs);
}
