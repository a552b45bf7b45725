#pragma once

#include "bindings/BindingSupport.h"
#include "core/QXEvent.h"
#include "core/QXEventDispatcher.h"
#include "core/QXKeyboardEvent.h"
#include "core/QXMouseEvent.h"
#include "core/QXPoint.h"
#include "core/QXTouchEvent.h"

// Free functions bound as members; named as the script sees them so that
// their error texts name the script function.
namespace scriptapi {

// The typed character's text; nil when the event carries none.
inline const char* getCharCode(QXKeyboardEvent* event)
{
    return event->getCharText();
}

// The record lives on its producer's stack for the dispatch only: the script
// gets a point of its own, freed by its collector.
inline QXPoint getLocalPos(QXMouseEvent* event)
{
    return *event->getLocalPos();
}

}  // namespace scriptapi
