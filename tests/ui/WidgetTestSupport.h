// Small builders and an event recorder shared by the widget tests.
#pragma once

#include <string>
#include <vector>

#include "UITestSupport.h"
#include "core/QXEvent.h"
#include "core/QXScheduler.h"
#include "ui/QXComponent.h"

// Records "<name of the current target or target>:<type>" for the listened
// types, and the value a bar had at each of its events.
class WidgetTest : public UITest {
protected:
    template <class T>
    T* make(QXDisplayContainer* parent, const char* name, float px, float py, float w, float h)
    {
        T* widget = T::createObj();
        widget->setName(name);
        widget->setWidth(w);
        widget->setHeight(h);
        widget->setPositionX(px);
        widget->setPositionY(py);
        if (parent)
            parent->addChild(widget, -1);
        return widget;
    }
    void listen(QXEventDispatcher* target, std::initializer_list<int> types)
    {
        for (int type : types)
            target->addEventListener(type, QXFunction::fromFunction(&logEvent));
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> seen = eventLog();
        eventLog().clear();
        return seen;
    }
    // One scheduler tick of ms (queued listener and animatable changes are
    // applied at its start).
    void tick(float ms) { QXScheduler::instance()->advance(ms); }
    void wheel(int x, int y, int delta)
    {
        QXMouseEvent event;
        event.init(uiStage(), QXMouseEvent::MOUSE_WHEEL);
        event.stageX = x;
        event.stageY = y;
        event.delta = delta;
        uiStage()->dispatch(&event);
    }
};
