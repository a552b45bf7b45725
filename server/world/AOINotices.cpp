/*
 * Turns objects coming into or going out of view into packets, and keeps the observer counts of
 * monsters and type 4 objects. Each notice takes a slot from the scene's sink, writes the packet,
 * adds target connections and then queues it. The notify functions send one packet about one
 * object to many humans, while showZoneTo and hideZoneFrom send one human a packet for each
 * object. The caller picks the zones and runs both kinds on each.
 */
#include "server/world/AOINotices.h"

#include "server/link/Obj.h"
#include "server/link/SendPacket.h"
#include "server/world/AOIScene.h"
#include "server/world/AOIZone.h"
#include "server/world/PacketSink.h"
#include "server/world/PacketWriter.h"

namespace {

bool readyHuman(const Obj& obj)
{
    return obj.type == Obj::HUMAN && obj.status == Obj::READY;
}

// The kinds whose observers are counted. The count goes down for the same
// kinds it goes up for, so it never drifts upwards as players come and go.
bool observed(const Obj& obj)
{
    return obj.type == Obj::MONSTER || obj.type == 4;
}

}  // namespace

// The id also decides the layout in writeAppear: 108 and 109 are the short form, the others the
// long one.
int AOINotices::appearMessageId(int type)
{
    switch (type) {
    case 0:
    case 8:
        return 103;
    case 2:
    case 3:
        return 107;
    case 6:
        return 110;
    case 1:
    case 4:
        return 108;
    case 5:
        return 109;
    default:
        return 0;
    }
}

bool AOINotices::writeAppear(SendPacket& packet, const Obj& obj)
{
    const int messageId = appearMessageId(obj.type);
    if (messageId == 0 || obj.appearanceLength <= 0)
        return false;
    packet.clear(messageId);
    PacketWriter out(packet);
    // The stored appearance goes first and the live values follow it, so the position is the
    // current one and not that of the time the appearance was stored.
    out.bytes(obj.appearance.get(), obj.appearanceLength);
    out.i32(obj.id);
    out.i32(obj.positionX);
    out.i32(obj.positionY);
    if (messageId == 108 || messageId == 109) {
        out.i16(obj.attr[8]);
        return true;
    }
    out.i32(obj.targetX);
    out.i32(obj.targetY);
    out.i16(obj.attr[8]);
    out.i32(obj.attr[2]);
    out.i32(obj.attr[3]);
    out.i32(obj.attr[0]);
    out.i32(obj.attr[1]);
    out.i16(obj.speed);
    return true;
}

void AOINotices::writeLeave(SendPacket& packet, const Obj& obj)
{
    packet.clear(kLeaveMessage);
    PacketWriter out(packet);
    out.i32(obj.id);
    out.i16(obj.type);
}

void AOINotices::notifyEnter(AOIScene& scene, AOIZone& zone, Obj& obj)
{
    SendPacket* packet = scene.sink().sendSlot();
    if (!packet)
        return;
    const bool appears = writeAppear(*packet, obj);
    // The loop below must run even without a packet, because it also counts observers. The slot is
    // then started under id 0 and is not queued.
    if (!appears)
        packet->clear(0);
    for (Obj* s = zone.first(); s; s = s->zoneNext) {
        if (s == &obj)
            continue;
        if (readyHuman(*s)) {
            // A silent scene sends nothing here, yet the counts still change. A monster entering a
            // zone with two ready humans gains 2 either way.
            if (!scene.silent() && s->fd >= 0)
                packet->addTarget(s->fd);
            if (observed(obj))
                ++obj.observerCount;
        } else if (observed(*s) && obj.type == Obj::HUMAN) {
            ++s->observerCount;
        }
    }
    if (appears && packet->count > 0)
        scene.sink().queueSend();
}

void AOINotices::notifyLeave(AOIScene& scene, AOIZone& zone, Obj& obj)
{
    SendPacket* packet = scene.sink().sendSlot();
    if (!packet)
        return;
    writeLeave(*packet, obj);
    for (Obj* s = zone.first(); s; s = s->zoneNext) {
        if (s == &obj)
            continue;
        if (readyHuman(*s)) {
            if (!scene.silent() && s->fd >= 0)
                packet->addTarget(s->fd);
            // A human who became ready after obj arrived was not counted then, so the test for
            // zero keeps the count from going negative.
            if (observed(obj) && obj.observerCount > 0)
                --obj.observerCount;
        } else if (observed(*s) && obj.type == Obj::HUMAN && s->observerCount > 0) {
            --s->observerCount;
        }
    }
    if (packet->count > 0)
        scene.sink().queueSend();
}

// Needs a connection but not the ready state. In a silent scene other humans are left out, while
// monsters and other types are still shown.
void AOINotices::showZoneTo(AOIScene& scene, AOIZone& zone, Obj& human)
{
    if (human.type != Obj::HUMAN || human.fd < 0)
        return;
    for (Obj* q = zone.first(); q; q = q->zoneNext) {
        if (q == &human || (scene.silent() && q->type == Obj::HUMAN))
            continue;
        // Each object needs a slot of its own, since a queued one belongs to the sink. When none
        // is left the loop ends, and the remaining objects are not sent.
        SendPacket* packet = scene.sink().sendSlot();
        if (!packet)
            return;
        if (!writeAppear(*packet, *q))
            continue;
        packet->addTarget(human.fd);
        scene.sink().queueSend();
    }
}

// Skips the same objects as showZoneTo, so in a silent scene no leave notice goes out for humans
// who were not shown.
void AOINotices::hideZoneFrom(AOIScene& scene, AOIZone& zone, Obj& human)
{
    if (human.type != Obj::HUMAN || human.fd < 0)
        return;
    for (Obj* q = zone.first(); q; q = q->zoneNext) {
        if (q == &human || (scene.silent() && q->type == Obj::HUMAN))
            continue;
        SendPacket* packet = scene.sink().sendSlot();
        if (!packet)
            return;
        writeLeave(*packet, *q);
        packet->addTarget(human.fd);
        scene.sink().queueSend();
    }
}
