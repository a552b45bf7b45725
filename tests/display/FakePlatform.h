#pragma once

#include "platform/win32/QXPlatform.h"

// A platform whose clock and memory the test sets; installed as the
// instance for the fixture's lifetime.
class FakePlatform : public QXPlatform {
public:
    FakePlatform() : previous(QXPlatform::instance) { QXPlatform::instance = this; }
    ~FakePlatform() override { QXPlatform::instance = previous; }

    int getSystemTime() override { return now; }
    float getMemory() override { return memory; }

    int now = 0;
    float memory = 0.0f;

private:
    QXPlatform* previous;
};
