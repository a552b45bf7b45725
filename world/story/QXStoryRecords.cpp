/*
 * Keeps one observer list for all callers, built on first use.
 */
#include "world/story/QXStoryRecords.h"

QXStoryRecords::Observers& QXStoryRecords::destroyed()
{
    static Observers observers;
    return observers;
}
