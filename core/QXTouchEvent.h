#pragma once

#include "core/QXEvent.h"

// Touch codes share 200..205 with QXObjEvent; the two families are raised by
// different kinds of objects.
class QXTouchEvent : public QXEvent {
public:
    const char* scriptClass() const override { return "QXTouchEvent"; }
    static constexpr int BEGIN = 200;
    static constexpr int END = 201;
    static constexpr int MOVE = 202;
    static constexpr int CANCEL = 203;
    static constexpr int BACK = 204;
    static constexpr int MENU = 205;

    int getID() const { return id; }
    int getMovementX() const { return movementX; }
    int getMovementY() const { return movementY; }
    int getStageX() const { return stageX; }
    int getStageY() const { return stageY; }

    int id = 0;
    int movementX = 0;
    int movementY = 0;
    int stageX = 0;
    int stageY = 0;
};
