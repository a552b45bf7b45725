#pragma once

#include <cstdint>
#include <string>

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
    // arg is this engine object: held weakly.
    void watchArg(QXObject* object);

    QXFunction handler;
    void* arg = nullptr;
    // The script class of arg, empty when it has none.
    std::string argClass;
    // Set when arg is an engine object: a call whose object was deleted
    // before it fired passes null instead of the freed address.
    QXWeakRef<QXObject> argObject;
    bool argIsObject = false;
    int intervalMs = 0;
    int64_t nextTimeMs = 0;
    int repeatCount = 0;  // firings left; 0 or less repeats until removed
};
