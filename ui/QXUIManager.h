#pragma once

#include "core/QXPoint.h"
#include "core/QXWeakRef.h"

class QXComponent;
class QXDisplayContainer;
class QXMouseEvent;

// Routes the stage's mouse events through the components under one root,
// front-most and deepest first, to their mouse handlers; keeps relatively
// placed root children in place when the stage is resized. No instances:
// its state is the root and the component that took the current press or
// move.
class QXUIManager {
public:
    // Copies the stage's size into root and listens on the stage. A null
    // root changes nothing (there would be nothing to route through).
    static void init(QXDisplayContainer* root);
    static QXDisplayContainer* getRoot() { return sRoot.get(); }
    static QXComponent* getTouchComp() { return sTouchComp.get(); }
    static void setTouchComp(QXComponent* component);

    // Stage listeners (arg: the event).
    static void onStageResize(void* event);
    static void onStageMouse(void* event);
    static void onStageKey(void* event) {}

    // The walk over container's children, point in container's coordinates.
    static void dispatchMouse(QXMouseEvent* event, const QXPoint& point, QXDisplayContainer* container);

private:
    // Held weakly: both read null once their object is deleted.
    static QXWeakRef<QXDisplayContainer> sRoot;
    static QXWeakRef<QXComponent> sTouchComp;
};
