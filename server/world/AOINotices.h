#pragma once

#include <cstdint>

class AOIScene;
struct AOIZone;
struct Obj;
struct SendPacket;

// The visibility notices: who came into view and who went out of it.
class AOINotices {
public:
    static constexpr int kLeaveMessage = 104;

    // The message id of an object's coming-into-view packet; 0 for a type
    // that has none.
    static int appearMessageId(int type);
    // Writes obj's coming-into-view packet; false when it has none (no
    // appearance message, or a type without one).
    static bool writeAppear(SendPacket& packet, const Obj& obj);
    static void writeLeave(SendPacket& packet, const Obj& obj);

    // Tells the ready humans of zone about obj, and counts observers.
    static void notifyEnter(AOIScene& scene, AOIZone& zone, Obj& obj);
    static void notifyLeave(AOIScene& scene, AOIZone& zone, Obj& obj);
    // Tells the human about every other object of zone, one packet each.
    static void showZoneTo(AOIScene& scene, AOIZone& zone, Obj& human);
    static void hideZoneFrom(AOIScene& scene, AOIZone& zone, Obj& human);
};
