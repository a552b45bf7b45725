/*
 * Moves objects in straight lines at their own speed and tells the players nearby when a move
 * starts or stops. A move is just a target whose coordinates are both 0 or more: startMove or a
 * client's request sets it, moveStep follows it tick by tick, and arriving or stopping puts it
 * back to -1. preciseX and preciseY keep the fractions of a pixel between ticks, while positionX
 * and positionY are the whole pixels the scene works with. When a step is refused, the precise
 * pair goes back to the position, so the two do not drift apart.
 */
#include "server/world/ObjMovement.h"

#include <cmath>
#include <cstdlib>

#include "server/link/SendPacket.h"
#include "server/world/AOIMap.h"
#include "server/world/AOIScene.h"
#include "server/world/PacketSink.h"
#include "server/world/PacketWriter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Pixels per second towards the target: on a map of non-square tiles a move
// covers the same number of tiles per second whatever its direction.
double pixelsPerSecond(const Obj& obj)
{
    const double speed = obj.speed;
    if (!obj.scene || obj.scene->map().flagsOnly)
        return speed;
    const AOIMap& map = obj.scene->map();
    // With tiles of 64 by 32, k is 2: a speed of 64 gives 64 pixels a second sideways but 32
    // straight down, one tile a second either way. With no distance left this would be 0/0, so
    // moveStep tests for arrival first.
    const double k = static_cast<double>(map.tileWidth) / static_cast<double>(map.tileHeight);
    const double dx = obj.preciseX - obj.targetX;
    const double dy = obj.preciseY - obj.targetY;
    return speed * std::sqrt(dx * dx + dy * dy) / std::sqrt(dx * dx + (k * dy) * (k * dy));
}

void arrive(Obj& obj)
{
    obj.preciseX = obj.targetX;
    obj.preciseY = obj.targetY;
    obj.targetX = obj.targetY = -1;
}

}  // namespace

int32_t ObjMovement::heading(double dx, double dy)
{
    // Keeps the division below away from zero; a step of no length also gives 0.
    if (dx == 0.0)
        return dy > 0.0 ? 180 : 0;
    // atan covers half a circle, so the sign of dx picks the half: (3, 4) gives 53.13 + 90, cut to
    // 143, and (-3, 4) gives -53.13 + 270, cut to 216.
    const double degrees = std::atan(dy / dx) * 180.0 / kPi + (dx > 0.0 ? 90.0 : 270.0);
    return static_cast<int32_t>(degrees);
}

bool ObjMovement::place(Obj& obj, int32_t x, int32_t y)
{
    if (!obj.scene || !obj.scene->moveTo(obj, x, y))
        return false;
    obj.preciseX = x;
    obj.preciseY = y;
    return true;
}

void ObjMovement::moveStep(Obj& obj, int64_t elapsedMicros)
{
    if (!isMoving(obj))
        return;
    const double t = static_cast<double>(elapsedMicros) / 1000.0;
    if (t > 1e-8) {
        const double dx = obj.targetX - obj.preciseX;
        const double dy = obj.targetY - obj.preciseY;
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (distance < kArrivalEpsilon) {
            arrive(obj);
        } else {
            const double v = pixelsPerSecond(obj);
            // A speed that is not positive (or not a number) would never
            // arrive: the move ends where the object is.
            if (!(v > 0.0) || !std::isfinite(v)) {
                obj.targetX = obj.targetY = -1;
                return;
            }
            // Milliseconds still needed: 100 pixels at 200 a second take 500, so a tick of 50
            // covers a tenth of dx and dy. A tick longer than the need lands exactly on the target
            // instead of passing it.
            const double need = distance / (v / 1000.0);
            if (t <= need) {
                obj.preciseX += dx * (t / need);
                obj.preciseY += dy * (t / need);
            } else {
                arrive(obj);
            }
        }
    }
    const int32_t candidateX = static_cast<int32_t>(obj.preciseX);
    const int32_t candidateY = static_cast<int32_t>(obj.preciseY);
    if (obj.type != Obj::HUMAN && obj.scene &&
        !obj.scene->canStandAt(candidateX, candidateY, obj, AOIScene::FREE_CELL)) {
        stopMove(obj, obj.positionX, obj.positionY, false);
        // Also when it had just arrived (nothing left to stop): it stays.
        obj.targetX = obj.targetY = -1;
        obj.preciseX = obj.positionX;
        obj.preciseY = obj.positionY;
        return;
    }
    // Worked out before moveTo, while the position is still the one from before this step.
    obj.attr[8] = heading(obj.preciseX - obj.positionX, obj.preciseY - obj.positionY);
    if (obj.scene && !obj.scene->moveTo(obj, candidateX, candidateY)) {
        // Off the zone grid: the object stays where it is and stops there.
        obj.preciseX = obj.positionX;
        obj.preciseY = obj.positionY;
        obj.targetX = obj.targetY = -1;
    }
}

void ObjMovement::announceStart(Obj& obj, int32_t excludeId)
{
    SendPacket* packet = obj.scene->sink().sendSlot();
    if (!packet)
        return;
    packet->clear(kMoveStartMessage);
    PacketWriter out(*packet);
    out.i32(obj.id);
    out.i16(obj.type);
    out.i32(obj.positionX);
    out.i32(obj.positionY);
    out.i32(obj.targetX);
    out.i32(obj.targetY);
    obj.scene->addZoneTargets(*packet, obj.positionX, obj.positionY, excludeId);
    if (packet->count > 0)
        obj.scene->sink().queueSend();
}

bool ObjMovement::startMove(Obj& obj, int32_t x, int32_t y, bool includeSelf)
{
    if (!obj.scene || (x == obj.positionX && y == obj.positionY))
        return false;
    // From here an earlier move is over even if the new one is refused; a request for the spot the
    // object already holds has returned above and leaves the earlier move running.
    obj.targetX = obj.targetY = -1;
    if (obj.speed <= 0)
        return false;
    if (obj.type != Obj::HUMAN) {
        const double ox = obj.positionX;
        const double oy = obj.positionY;
        const double d = std::sqrt((ox - x) * (ox - x) + (oy - y) * (oy - y));
        // The share of the way covered in kProbeMillis: at speed 200 a distance of 100 takes 500
        // ms, so f is 0.05 and the cell 5 pixels ahead is tested. d is not 0, as equal points have
        // returned above.
        const double f = kProbeMillis / (d / (obj.speed / 1000.0));
        const int32_t probeX = static_cast<int32_t>(ox + (x - ox) * f);
        const int32_t probeY = static_cast<int32_t>(oy + (y - oy) * f);
        if (!obj.scene->canStandAt(probeX, probeY, obj, AOIScene::FREE_CELL))
            return false;
    }
    // With the ring full the move does not begin, since nobody could be told of it.
    if (!obj.scene->sink().sendSlot())
        return false;
    obj.preciseX = obj.positionX;
    obj.preciseY = obj.positionY;
    obj.targetX = x;
    obj.targetY = y;
    announceStart(obj, includeSelf ? -1 : obj.id);
    return true;
}

void ObjMovement::stopMove(Obj& obj, int32_t x, int32_t y, bool validate)
{
    AOIScene* scene = obj.scene;
    if (!scene)
        return;
    if (validate) {
        const MapCell* cell = scene->map().cellAt(x, y);
        if (!cell || (cell->flags & MapCell::BLOCKED))
            return;
    }
    if (!isMoving(obj))
        return;
    // The stop may lie at most 100 pixels away, both axes added: from (500, 500), (560, 540)
    // passes and (561, 540) is ignored, leaving the move running. The 64-bit sums keep far-off
    // coordinates from overflowing.
    if (validate &&
        std::abs(static_cast<int64_t>(obj.positionX) - x) + std::abs(static_cast<int64_t>(obj.positionY) - y) > 100)
        return;
    obj.targetX = obj.targetY = -1;
    if (!place(obj, x, y)) {
        obj.preciseX = obj.positionX;
        obj.preciseY = obj.positionY;
    }
    SendPacket* packet = scene->sink().sendSlot();
    if (!packet)
        return;
    packet->clear(kMoveStopMessage);
    PacketWriter out(*packet);
    out.i32(obj.id);
    out.i16(obj.type);
    out.i32(x);
    out.i32(y);
    // A player is told its own stop.
    scene->addZoneTargets(*packet, obj.positionX, obj.positionY, obj.type == Obj::HUMAN ? -1 : obj.id);
    if (packet->count > 0)
        scene->sink().queueSend();
}
