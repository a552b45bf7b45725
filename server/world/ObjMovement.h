#pragma once

#include <cstdint>

#include "server/link/Obj.h"

// Straight-line moves of scene objects towards their target, at their own
// speed, with the start and stop packets for the players nearby.
class ObjMovement {
public:
    static constexpr int kMoveStartMessage = 102;
    static constexpr int kMoveStopMessage = 106;
    // Closer than this to the target (in pixels) is arrived.
    static constexpr double kArrivalEpsilon = 1e-6;
    // How far ahead a non-player's first step is probed, in milliseconds.
    static constexpr double kProbeMillis = 25.0;

    // Advances obj by elapsed microseconds of movement.
    static void moveStep(Obj& obj, int64_t elapsedMicros);
    static bool startMove(Obj& obj, int32_t x, int32_t y, bool includeSelf);
    static void stopMove(Obj& obj, int32_t x, int32_t y, bool validate);
    // Moves obj to (x, y) in its scene and brings precisePosition along.
    static bool place(Obj& obj, int32_t x, int32_t y);
    // The heading in degrees from one point to another: 0 towards smaller
    // y, 90 towards larger x.
    static int32_t heading(double dx, double dy);
    static bool isMoving(const Obj& obj) { return obj.targetX >= 0 && obj.targetY >= 0; }
    // Packet 102 of obj's current move to the players around it.
    static void announceStart(Obj& obj, int32_t excludeId);
};
