/*
 * Carries one mouse event's kind codes and state: movement, stage position, wheel delta, buttons,
 * modifier keys and a local point. The fields are public and start at zero or false, so whoever
 * fills the record writes them directly while readers can use the getters.
 */
#pragma once

#include "core/QXEvent.h"
#include "core/QXPoint.h"

// Filled by the input code.
class QXMouseEvent : public QXEvent {
public:
    const char* scriptClass() const override { return "QXMouseEvent"; }
    // The codes run without gaps from 103 to 116 and must stay distinct; the right and middle
    // buttons have their own click, down and up codes.
    static constexpr int CLICK = 103;
    static constexpr int DOUBLE_CLICK = 104;
    static constexpr int MOUSE_DOWN = 105;
    static constexpr int MOUSE_UP = 106;
    static constexpr int MOUSE_MOVE = 107;
    static constexpr int MOUSE_OVER = 108;
    static constexpr int MOUSE_OUT = 109;
    static constexpr int MOUSE_WHEEL = 110;
    static constexpr int RIGHT_CLICK = 111;
    static constexpr int RIGHT_DOWN = 112;
    static constexpr int RIGHT_UP = 113;
    static constexpr int MIDDLE_CLICK = 114;
    static constexpr int MIDDLE_DOWN = 115;
    static constexpr int MIDDLE_UP = 116;

    int getMovementX() const { return movementX; }
    int getMovementY() const { return movementY; }
    int getStageX() const { return stageX; }
    int getStageY() const { return stageY; }
    int getDelta() const { return delta; }
    bool isLeftButton() const { return leftButton; }
    bool isMiddleButton() const { return middleButton; }
    bool isRightButton() const { return rightButton; }
    bool isCtrlKey() const { return ctrlKey; }
    bool isShiftKey() const { return shiftKey; }
    bool isAltKey() const { return altKey; }
    // Points into this event, so it is valid only while the event lives, and writes through it
    // change the event.
    QXPoint* getLocalPos() { return &localPos; }

    int movementX = 0;
    int movementY = 0;
    int stageX = 0;
    int stageY = 0;
    int delta = 0;
    bool leftButton = false;
    bool middleButton = false;
    bool rightButton = false;
    bool ctrlKey = false;
    bool shiftKey = false;
    bool altKey = false;
    QXPoint localPos;
};
