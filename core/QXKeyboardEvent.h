#pragma once

#include "core/QXEvent.h"

// Filled by the input code. keyCode is a DirectInput scan code.
class QXKeyboardEvent : public QXEvent {
public:
    const char* scriptClass() const override { return "QXKeyboardEvent"; }
    static constexpr int KEY_UP = 100;
    static constexpr int KEY_DOWN = 101;
    static constexpr int KEY_CODE = 102;

    int getCharCode() const { return charCode; }
    // The typed character's text; null when the event carries none.
    const char* getCharText() const { return charText; }
    int getKeyCode() const { return keyCode; }
    bool isCtrlKey() const { return ctrlKey; }
    bool isShiftKey() const { return shiftKey; }
    bool isAltKey() const { return altKey; }

    int charCode = 0;
    const char* charText = nullptr;
    int keyCode = 0;
    bool ctrlKey = false;
    bool shiftKey = false;
    bool altKey = false;
};
