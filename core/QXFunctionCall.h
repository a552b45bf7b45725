#pragma once

#include "core/QXAnimatable.h"
#include "core/QXFunction.h"

// A delayed or repeated call. The scheduler fires it when due and deletes it
// after the firing that uses up a positive repeat count.
class QXFunctionCall : public QXAnimatable {
    QX_DECLARE_TYPE(QXFunctionCall)
public:
    QXFunctionCall() = default;

    // Restarts the timer from the scheduler's current running time.
    void refresh() override;
    // Fires the handler with arg; the elapsed time is not used.
    void advance(float ms) override;

    QXFunction handler;
    void* arg = nullptr;
    int intervalMs = 0;
    int nextTimeMs = 0;
    int repeatCount = 0;  // firings left; 0 or less repeats until removed
};
