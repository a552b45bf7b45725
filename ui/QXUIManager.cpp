/*
 * Routes the stage's mouse events down a tree of components and adjusts the root's children when
 * the stage changes size. init stores the root and adds the listeners; each mouse event then
 * enters at onStageMouse, which forgets the touched component on a press or move and starts the
 * recursive walk. The walk serves children before their parent and stops as soon as a handler
 * marks the event as stopped. Root and touched component are held weakly, so every use has to test
 * them first.
 */
#include "ui/QXUIManager.h"

#include "core/QXKeyboardEvent.h"
#include "core/QXMouseEvent.h"
#include "display/QXStage.h"
#include "ui/QXComponent.h"

QXWeakRef<QXDisplayContainer> QXUIManager::sRoot;
QXWeakRef<QXComponent> QXUIManager::sTouchComp;

namespace {

const int kRoutedEvents[] = {
    QXMouseEvent::MOUSE_DOWN,  QXMouseEvent::MOUSE_UP, QXMouseEvent::MOUSE_MOVE,
    QXMouseEvent::MOUSE_WHEEL, QXMouseEvent::CLICK,    QXMouseEvent::DOUBLE_CLICK,
    QXMouseEvent::RIGHT_DOWN,  QXMouseEvent::RIGHT_UP, QXMouseEvent::RIGHT_CLICK,
};

// First come, first served: the walk reaches children before their parent, so a parent hit later
// finds the place taken. A component whose isTouchComp is false leaves it open for the next one.
void takeTouch(QXComponent* component)
{
    if (!QXUIManager::getTouchComp() && component->isTouchComp())
        QXUIManager::setTouchComp(component);
}

}  // namespace

void QXUIManager::setTouchComp(QXComponent* component)
{
    sTouchComp = component;
}

void QXUIManager::init(QXDisplayContainer* root)
{
    QXStage* stage = QXStage::instance();
    // Without a root or a stage no listener is added and the former root stays in place.
    if (!root || !stage)
        return;
    root->width = stage->width;
    root->height = stage->height;
    sRoot = root;
    stage->addEventListener(QXEvent::RESIZE, QXFunction::fromFunction(&QXUIManager::onStageResize));
    for (int type : kRoutedEvents)
        stage->addEventListener(type, QXFunction::fromFunction(&QXUIManager::onStageMouse));
    stage->addEventListener(QXKeyboardEvent::KEY_DOWN, QXFunction::fromFunction(&QXUIManager::onStageKey));
}

void QXUIManager::onStageResize(void*)
{
    QXDisplayContainer* root = sRoot.get();
    QXStage* stage = QXStage::instance();
    if (!root || !stage)
        return;
    root->width = stage->width;
    root->height = stage->height;
    for (QXDisplayObject* child : root->children) {
        auto* component = dynamic_cast<QXComponent*>(child);
        if (!component)
            continue;
        // Two zero offsets mean the child is not placed relatively, and it keeps its position.
        // Positions are updated at once, while sizes are only marked dirty.
        if (component->mRelX != 0.0f || component->mRelY != 0.0f)
            component->updatePositionImpl();
        if (component->mRelWidth != 0.0f || component->mRelHeight != 0.0f)
            component->mSizeDirty = true;
    }
}

void QXUIManager::onStageMouse(void* arg)
{
    auto* event = static_cast<QXMouseEvent*>(arg);
    if (!event)
        return;
    // Only a press or a move chooses the touched component anew; the release, click or wheel that
    // follows still sees the one chosen before.
    if (event->type == QXMouseEvent::MOUSE_DOWN || event->type == QXMouseEvent::MOUSE_MOVE)
        sTouchComp.reset();
    QXDisplayContainer* root = sRoot.get();
    if (!root)
        return;
    dispatchMouse(event, QXPoint(static_cast<float>(event->stageX), static_cast<float>(event->stageY)), root);
}

void QXUIManager::dispatchMouse(QXMouseEvent* event, const QXPoint& point, QXDisplayContainer* container)
{
    // Handlers run scripts, which may add, remove or delete anything: the
    // walk re-reads the list at every step and stops when the container
    // itself goes.
    QXWeakRef<QXDisplayContainer> walked(container);
    for (int i = container->numChildren() - 1; i >= 0; --i) {
        if (!walked)
            return;
        // A handler may have shortened the list: with i at 4 and three children left, i steps down
        // to 2 before a child is read.
        if (i >= container->numChildren())
            continue;
        QXDisplayObject* child = container->children[static_cast<std::size_t>(i)];
        // Hidden and culled children first, before the type test: a long
        // list culls most of its rows, and the walk passes them at every
        // event. A list culls no row the routing still owes an event.
        if (!child->visible || child->culled || !child->touchable)
            continue;
        auto* component = dynamic_cast<QXComponent*>(child);
        if (!component)
            continue;
        // The clip is compared in stage coordinates, its far edges excluded: x 10 with width 20
        // takes 10 up to just under 30. An empty clip limits nothing. The answer is kept as a
        // bool, because the component that owns the clip may be gone once its children's handlers
        // have run.
        const QXRectangle& clip = component->getLastClip();
        const float sx = static_cast<float>(event->stageX);
        const float sy = static_cast<float>(event->stageY);
        bool outside =
            !clip.empty && !(clip.x <= sx && clip.y <= sy && sx < clip.x + clip.width && sy < clip.y + clip.height);
        if (!component->visible || !component->touchable || component->mDisable)
            continue;
        // Each level subtracts its own position: 100 in the container becomes 70 in a component at
        // 30, and its children are tested against that 70.
        QXPoint local(point.x - component->x, point.y - component->y);
        QXWeakRef<QXComponent> alive(component);
        // The descent does not depend on outside or on a hit, so a pressed child still gets its
        // drag or release when the pointer has left this component.
        dispatchMouse(event, local, component);
        if (event->stopped)
            return;
        if (!alive)
            continue;
        bool hit = component->hitTest(local);
        switch (event->type) {
        case QXMouseEvent::CLICK:
            if (component->isPressed() && !outside && hit)
                component->onClick(event, local);
            break;
        case QXMouseEvent::DOUBLE_CLICK:
            if (component->isPressed() && !outside && hit)
                component->onDoubleClick(event, local);
            break;
        case QXMouseEvent::MOUSE_DOWN:
            if (!outside && hit) {
                takeTouch(component);
                component->onMouseDown(event, local);
            }
            break;
        case QXMouseEvent::MOUSE_UP:
            // Release and drag go to a pressed component wherever the pointer is; neither the clip
            // nor the hit test is asked.
            if (component->isPressed())
                component->onMouseUp(event, local);
            break;
        case QXMouseEvent::MOUSE_MOVE:
            if (component->isPressed())
                component->onMouseDrag(event, local);
            // The drag handler may have deleted the component; the siblings behind it still get
            // the move.
            if (!alive)
                break;
            if (!outside && hit) {
                takeTouch(component);
                component->onMouseMove(event, local);
                if (alive && !component->isOver()) {
                    // The flag changes before the handler runs, so nothing touches the component
                    // after a call that may delete it.
                    component->setOver(true);
                    component->onMouseOver(event, local);
                }
            } else if (component->isOver()) {
                component->setOver(false);
                component->onMouseOut(event, local);
            }
            break;
        case QXMouseEvent::MOUSE_WHEEL:
            if (!outside && hit)
                component->onMouseWheel(event, local);
            break;
        case QXMouseEvent::RIGHT_CLICK:
        case QXMouseEvent::RIGHT_DOWN:
        case QXMouseEvent::RIGHT_UP:
            if (!outside && hit)
                component->onRightMouse(event, local);
            break;
        default:
            break;
        }
        // Ends this loop and, through the same test after the recursive call, the loops of the
        // enclosing containers.
        if (event->stopped)
            return;
    }
}
