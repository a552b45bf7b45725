#pragma once

#include <memory>

#include "render/QXProgram.h"
#include "render/null/NullDeviceStats.h"

// A program of the null device: nothing is compiled. Its disposal is counted
// in the statistics of the device that made it, which it keeps alive.
class NullProgram : public QXProgram {
public:
    explicit NullProgram(std::shared_ptr<NullDeviceStats> stats) : mStats(std::move(stats)) {}
    void dispose() override
    {
        if (mDisposed)
            return;
        mDisposed = true;
        ++mStats->programsDisposed;
    }
    void prepareAlphaTest() override { ++mStats->alphaTestsPrepared; }
    bool isDisposed() const { return mDisposed; }

private:
    std::shared_ptr<NullDeviceStats> mStats;
    bool mDisposed = false;
};
