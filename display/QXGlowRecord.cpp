/*
 * Holds the one shared glow list, built on first use, and two null-initialised draw hooks.
 */
#include "display/QXGlowRecord.h"

QXGlowRecord::EntityDraw QXGlowRecord::drawGlowEntity = nullptr;
QXGlowRecord::EntityDraw QXGlowRecord::drawGhostEntity = nullptr;

std::vector<QXGlowRecord>& QXGlowRecord::list()
{
    static std::vector<QXGlowRecord> records;
    return records;
}
