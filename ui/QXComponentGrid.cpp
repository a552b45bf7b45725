#include "ui/QXComponentGrid.h"

#include <map>
#include <memory>

#include "core/QXObjEvent.h"
#include "core/QXWeakRef.h"
#include "ui/QXComponent.h"
#include "world/QXShape.h"

namespace {

struct Entry {
    QXWeakRef<QXComponent> owner;
    std::unique_ptr<QXShape> shape;
};

// Keyed by the component; an entry whose component is gone without a
// dispose is dropped at the next outline.
std::map<QXComponent*, Entry>& table()
{
    static std::map<QXComponent*, Entry> entries;
    return entries;
}

void forget(void* arg)
{
    if (auto* event = static_cast<QXEvent*>(arg))
        table().erase(static_cast<QXComponent*>(event->target));
}

QXShape* shapeFor(QXComponent* component)
{
    auto& entries = table();
    for (auto it = entries.begin(); it != entries.end();) {
        if (!it->second.owner.get())
            it = entries.erase(it);
        else
            ++it;
    }
    Entry& entry = entries[component];
    if (!entry.shape) {
        entry.owner = component;
        entry.shape = std::make_unique<QXShape>();
        component->addEventListener(QXObjEvent::OBJ_DISPOSE, QXFunction::fromFunction(&forget));
    }
    return entry.shape.get();
}

}  // namespace

void QXComponentGrid::draw(QXComponent* component, QXRenderStateStack* stack)
{
    if (!component || !stack)
        return;
    QXShape* shape = shapeFor(component);
    shape->clearAll();
    shape->setPenColor(1.0f, 0.0f, 0.0f, 1.0f);
    shape->setPenSize(1);
    const float w = component->getWidth();
    const float h = component->getHeight();
    const QXPoint corners[4] = {{0.0f, 0.0f}, {w, 0.0f}, {0.0f, h}, {w, h}};
    for (const QXPoint& c : corners)
        shape->drawRect(QXPoint(c.x - 4.0f, c.y - 4.0f), QXPoint(c.x + 4.0f, c.y + 4.0f), true);
    shape->drawLine(QXPoint(0.0f, 0.0f), QXPoint(w, 0.0f));
    shape->drawLine(QXPoint(0.0f, h), QXPoint(w, h));
    shape->drawLine(QXPoint(0.0f, 0.0f), QXPoint(0.0f, h));
    shape->drawLine(QXPoint(w, 0.0f), QXPoint(w, h));
    shape->render(stack);
}

QXShape* QXComponentGrid::shapeOf(QXComponent* component)
{
    auto it = table().find(component);
    return it == table().end() || !it->second.owner.get() ? nullptr : it->second.shape.get();
}
