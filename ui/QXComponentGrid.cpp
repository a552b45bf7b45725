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

// Keyed by the component; an entry goes with its component's dispose or
// destructor, so an outline costs one lookup however many are shown.
std::map<QXComponent*, Entry>& table()
{
    // Never destroyed: a component freed during the process's exit still
    // finds it.
    static auto* entries = new std::map<QXComponent*, Entry>;
    return *entries;
}

void forget(void* arg)
{
    if (auto* event = static_cast<QXEvent*>(arg))
        table().erase(static_cast<QXComponent*>(event->target));
}

QXShape* shapeFor(QXComponent* component)
{
    Entry& entry = table()[component];
    // An entry left by another component at this address is not this one's.
    if (entry.shape && entry.owner.get() != component)
        entry.shape.reset();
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

void QXComponentGrid::forget(QXComponent* component)
{
    auto& entries = table();
    auto it = entries.find(component);
    if (it != entries.end())
        entries.erase(it);
}

QXShape* QXComponentGrid::shapeOf(QXComponent* component)
{
    auto it = table().find(component);
    return it == table().end() || !it->second.owner.get() ? nullptr : it->second.shape.get();
}
