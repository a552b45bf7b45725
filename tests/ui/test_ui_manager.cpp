// Mouse routing through the widget tree and the check box: which handlers
// run, in which order the events reach the scripts' listeners.
#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "core/QXUIEvent.h"
#include "ui/QXCheckBox.h"
#include "ui/QXComponent.h"
#include "ui/QXUIManager.h"

namespace {

// The event types every widget made by add() logs. Log entries read as name, colon, type number,
// and the expected lists below give 105 for MOUSE_DOWN, 106 for MOUSE_UP, 103 for CLICK, 107 for
// MOUSE_MOVE, 306 for MOUSE_OVER, 307 for MOUSE_OUT and 304 for CHANGE. An event of a type left
// out here would never show in an expected list.
const int kLogged[] = {QXMouseEvent::MOUSE_DOWN,  QXMouseEvent::MOUSE_UP, QXMouseEvent::CLICK,
                       QXMouseEvent::MOUSE_MOVE,  QXUIEvent::MOUSE_OVER,  QXUIEvent::MOUSE_OUT,
                       QXMouseEvent::MOUSE_WHEEL, QXUIEvent::CHANGE,      QXMouseEvent::RIGHT_CLICK};

class UIManagerTest : public UITest {
protected:
    // Builds a widget and hangs it under the parent, with QXComponent as the type unless the call
    // names another. The position is relative to the parent. Index -1 appends, so a later sibling
    // lies in front of an earlier one. The logging listener is attached here, ahead of any
    // listener a test adds itself.
    template <class T = QXComponent>
    T* add(QXDisplayContainer* parent, const char* name, float px, float py, float w, float h)
    {
        T* widget = T::createObj();
        widget->setName(name);
        widget->setWidth(w);
        widget->setHeight(h);
        widget->setPositionX(px);
        widget->setPositionY(py);
        for (int type : kLogged)
            widget->addEventListener(type, QXFunction::fromFunction(&logEvent));
        parent->addChild(widget, -1);
        return widget;
    }
    // Copies the log before clearing it, because eventLog() is shared; each expectation then
    // covers only the events since the last take().
    std::vector<std::string> take()
    {
        std::vector<std::string> seen = eventLog();
        eventLog().clear();
        return seen;
    }
};

TEST_F(UIManagerTest, PressAndReleaseOutside)
{
    QXComponent* button = add(root, "b", 10, 10, 50, 20);
    mouse(QXMouseEvent::MOUSE_DOWN, 20, 20);
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(button->getState(), QXComponent::STATE_PRESSED);
    EXPECT_EQ(QXUIManager::getTouchComp(), button);
    // The drag follows the pressed button wherever the pointer goes.
    mouse(QXMouseEvent::MOUSE_MOVE, 200, 200);
    // The click lands at 200, 200, outside the button, so the list below has no b:103. The button
    // still gets its MOUSE_UP, since the press began on it.
    mouse(QXMouseEvent::CLICK, 200, 200);
    mouse(QXMouseEvent::MOUSE_UP, 200, 200);
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(button->getState(), QXComponent::STATE_NORMAL);
    EXPECT_EQ(take(), (std::vector<std::string>{"b:105", "b:107", "b:106"}));

    // One click() logs 105, 103, 106: the CLICK arrives before the MOUSE_UP. Released inside, the
    // button ends in the hover state, while the release outside left it normal.
    click(20, 20);
    EXPECT_EQ(take(), (std::vector<std::string>{"b:105", "b:103", "b:106"}));
    EXPECT_EQ(button->getState(), QXComponent::STATE_HOVER);
}

TEST_F(UIManagerTest, OverlappingButtons)
{
    add(root, "back", 0, 0, 100, 100);
    add(root, "front", 50, 50, 100, 100);
    click(60, 60);
    // The press reaches both, front first; the click only the front one.
    EXPECT_EQ(take(), (std::vector<std::string>{"front:105", "back:105", "front:103", "front:106", "back:106"}));
}

TEST_F(UIManagerTest, DeepestFirstAndSkippedSubtrees)
{
    QXComponent* panel = add(root, "panel", 100, 100, 200, 200);
    add(panel, "child", 10, 10, 50, 50);
    // The child covers 110 to 160 on both axes of the root, so 120, 120 hits both widgets. No
    // CLICK is sent, hence no 103.
    mouse(QXMouseEvent::MOUSE_DOWN, 120, 120);
    mouse(QXMouseEvent::MOUSE_UP, 120, 120);
    EXPECT_EQ(take(), (std::vector<std::string>{"child:105", "panel:105", "child:106", "panel:106"}));

    // A disabled, hidden or untouchable panel keeps its children out.
    panel->setDisable(true);
    // Each flag is restored before the next is set, so every click is blocked by one cause alone.
    // The log is checked once for all three.
    click(120, 120);
    panel->setDisable(false);
    panel->visible = false;
    click(120, 120);
    panel->visible = true;
    panel->touchable = false;
    click(120, 120);
    panel->touchable = true;
    EXPECT_TRUE(take().empty());
}

TEST_F(UIManagerTest, LastClipExcludesThePointer)
{
    QXComponent* inner = add(root, "inner", 0, 0, 100, 100);
    // As drawn inside a view showing only its top 30 rows.
    const_cast<QXRectangle&>(inner->getLastClip()) = QXRectangle(0, 0, 100, 30);
    // Row 60 is inside the widget's height of 100 but below the clip's 30 rows, so neither the
    // click nor the wheel arrives. Row 20 passes both.
    click(50, 60);
    mouse(QXMouseEvent::MOUSE_WHEEL, 50, 60);
    EXPECT_TRUE(take().empty());
    click(50, 20);
    EXPECT_EQ(take(), (std::vector<std::string>{"inner:105", "inner:103", "inner:106"}));
}

TEST_F(UIManagerTest, OverAndOut)
{
    QXComponent* parent = add(root, "parent", 0, 0, 200, 200);
    QXComponent* child = add(parent, "child", 0, 0, 50, 50);
    mouse(QXMouseEvent::MOUSE_MOVE, 10, 10);
    EXPECT_TRUE(child->isOver());
    EXPECT_TRUE(parent->isOver());
    EXPECT_EQ(child->getState(), QXComponent::STATE_HOVER);
    EXPECT_EQ(QXUIManager::getTouchComp(), child);
    // Still inside the parent but past the child's 50 pixels: only the child gets an out, and the
    // parent gets no second over. No 107 is logged either, as nothing is pressed.
    mouse(QXMouseEvent::MOUSE_MOVE, 100, 100);
    EXPECT_FALSE(child->isOver());
    EXPECT_TRUE(parent->isOver());
    EXPECT_EQ(child->getState(), QXComponent::STATE_NORMAL);
    EXPECT_EQ(QXUIManager::getTouchComp(), parent);
    EXPECT_EQ(take(), (std::vector<std::string>{"child:306", "parent:306", "child:307"}));

    // Components that may not take the touch leave it empty.
    parent->setTouchComp(false);
    child->setTouchComp(false);
    mouse(QXMouseEvent::MOUSE_DOWN, 10, 10);
    EXPECT_EQ(QXUIManager::getTouchComp(), nullptr);
    mouse(QXMouseEvent::MOUSE_UP, 10, 10);
}

TEST_F(UIManagerTest, TouchComponentReadsNullOnceDeleted)
{
    QXComponent* button = add(root, "b", 0, 0, 50, 50);
    mouse(QXMouseEvent::MOUSE_DOWN, 10, 10);
    ASSERT_EQ(QXUIManager::getTouchComp(), button);
    root->removeChild(button, true);
    // The touch component is read only after this tick, and the button pointer must not be used
    // from here on. The MOUSE_UP that follows has to cope with the pressed widget being gone.
    uiStage()->advance();
    EXPECT_EQ(QXUIManager::getTouchComp(), nullptr);
    mouse(QXMouseEvent::MOUSE_UP, 10, 10);
}

TEST_F(UIManagerTest, NullRootChangesNothing)
{
    add(root, "b", 0, 0, 50, 50);
    QXUIManager::init(nullptr);
    EXPECT_EQ(QXUIManager::getRoot(), root);
    click(10, 10);
    EXPECT_EQ(take(), (std::vector<std::string>{"b:105", "b:103", "b:106"}));
}

TEST_F(UIManagerTest, ListenerMayRemoveWidgetsDuringTheWalk)
{
    struct Remover {
        static void run(void* arg)
        {
            auto* event = static_cast<QXEvent*>(arg);
            auto* self = dynamic_cast<QXDisplayObject*>(event->currentTarget);
            // Once one listener has emptied the root, a widget may have no parent left, so the
            // parent is tested before use.
            if (self && self->parent)
                self->parent->removeChildren(true);
        }
    };
    QXComponent* a = add(root, "a", 0, 0, 50, 50);
    add(root, "b", 0, 0, 50, 50);
    add(root, "c", 0, 0, 50, 50);
    a->addEventListener(QXMouseEvent::MOUSE_DOWN, QXFunction::fromFunction(&Remover::run));
    // The third child is c, the front one, so its listener runs first and removes all three
    // widgets while the walk still has b and a ahead of it.
    QXComponent* c = dynamic_cast<QXComponent*>(root->getChildAt(2));
    c->addEventListener(QXMouseEvent::MOUSE_DOWN, QXFunction::fromFunction(&Remover::run));
    mouse(QXMouseEvent::MOUSE_DOWN, 10, 10);
    EXPECT_EQ(root->numChildren(), 0);
    uiStage()->advance();
}

TEST_F(UIManagerTest, CheckBoxChangesBeforeItsClick)
{
    auto* box = add<QXCheckBox>(root, "box", 0, 0, 50, 20);
    click(10, 10);
    EXPECT_TRUE(box->isSelected());
    click(10, 10);
    EXPECT_FALSE(box->isSelected());
    EXPECT_EQ(take(), (std::vector<std::string>{"box:105", "box:304", "box:103", "box:106", "box:105", "box:304",
                                                "box:103", "box:106"}));
}

TEST_F(UIManagerTest, RadioGroup)
{
    auto* a = add<QXCheckBox>(root, "a", 0, 0, 50, 20);
    auto* b = add<QXCheckBox>(root, "b", 0, 30, 50, 20);
    auto* other = add<QXCheckBox>(root, "other", 0, 60, 50, 20);
    // A sibling that is not a check box, so that the group code meets one among the root's
    // children.
    auto* plain = add(root, "plain", 0, 90, 50, 20);
    (void)plain;
    a->setGroupID(3);
    b->setGroupID(3);
    other->setGroupID(4);
    other->setSelected(true);
    a->setSelected(true);
    // Drops whatever the setup logged, so the next list holds only the click's events.
    take();

    // Row 40 falls in b, which spans 30 to 50. The old selection is cleared first, so a:304 comes
    // before b:304, and both precede the click.
    click(10, 40);
    EXPECT_FALSE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    EXPECT_TRUE(other->isSelected());
    EXPECT_EQ(take(), (std::vector<std::string>{"b:105", "a:304", "b:304", "b:103", "b:106"}));
    // The selected box of a group: only the click.
    click(10, 40);
    EXPECT_EQ(take(), (std::vector<std::string>{"b:105", "b:103", "b:106"}));
    // Setting the value a box already has sends no CHANGE.
    b->setSelected(true);
    EXPECT_TRUE(take().empty());

    b->setGroupSelected(false);
    EXPECT_FALSE(a->isSelected());
    EXPECT_FALSE(b->isSelected());
    EXPECT_TRUE(other->isSelected());

    // Group 0 or no parent: nothing at all.
    QXCheckBox* loose = QXCheckBox::createObj();
    // Here the group is set but the parent is missing; further down the parent is there but the
    // group is 0.
    loose->setGroupID(3);
    loose->setGroupSelected(true);
    EXPECT_FALSE(loose->isSelected());
    root->addChild(loose, -1);
    loose->setGroupID(0);
    loose->setGroupSelected(true);
    EXPECT_FALSE(loose->isSelected());

    // Same group under another parent is another group.
    QXComponent* panel = add(root, "panel", 200, 0, 100, 100);
    auto* far = add<QXCheckBox>(panel, "far", 0, 0, 50, 20);
    far->setGroupID(3);
    a->setGroupSelected(true);
    // Selecting far after a shows that a keeps its selection, although both carry group 3.
    far->setGroupSelected(true);
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(far->isSelected());
}

TEST_F(UIManagerTest, CheckBoxSkinsAndCopies)
{
    auto* box = add<QXCheckBox>(root, "box", 0, 0, 50, 20);
    box->setSizeClips("1,3,0,0");
    box->setState(QXComponent::STATE_PRESSED);
    EXPECT_EQ(box->getSizeClipsRecord()->row, 1.0f);  // looks hovered
    // A selected box shows row 2 in both the pressed and the hover state; unselected and pressed
    // it showed row 1.
    box->setSelected(true);
    EXPECT_EQ(box->getSizeClipsRecord()->row, 2.0f);
    box->setState(QXComponent::STATE_HOVER);
    EXPECT_EQ(box->getSizeClipsRecord()->row, 2.0f);

    box->setGroupID(5);
    QXCheckBox* copy = QXCheckBox::createObj();
    root->addChild(copy, -1);
    // The source is selected at this point, so the copy takes over the group but not the
    // selection. Copying from a plain component later leaves the group at 5.
    copy->copyFrom(box);
    EXPECT_EQ(copy->getGroupID(), 5);
    EXPECT_FALSE(copy->isSelected());
    QXComponent* plain = QXComponent::createObj();
    root->addChild(plain, -1);
    copy->copyFrom(plain);
    EXPECT_EQ(copy->getGroupID(), 5);
}

}  // namespace
