// Progress bars, scroll bars, scroll views and lists: values and their
// clamping, the track and thumb layout, animation and button repeat on the
// scheduler, wheel and drag scrolling, item stacking and selection.
#include <cmath>
#include <functional>
#include <string>

#include "WidgetTestSupport.h"
#include "core/QXLifetime.h"
#include "core/QXUIEvent.h"
#include "ui/QXCheckBox.h"
#include "ui/QXList.h"
#include "ui/QXListItem.h"
#include "ui/QXProgress.h"
#include "ui/QXScroll.h"
#include "ui/QXView.h"

namespace {

using Log = std::vector<std::string>;

class BarTest : public WidgetTest {};

TEST_F(BarTest, ValueIsClampedAndAnnouncedOnlyWhenItMoves)
{
    auto* bar = make<QXProgress>(root, "bar", 0, 0, 200, 20);
    listen(bar, {QXUIEvent::CHANGE});
    EXPECT_EQ(bar->getCurrVal(), 100.0f);
    bar->setCurrVal(150);
    EXPECT_EQ(bar->getCurrVal(), 100.0f);
    EXPECT_TRUE(take().empty());

    bar->setMaxVal(50);
    EXPECT_EQ(bar->getCurrVal(), 100.0f);
    EXPECT_FLOAT_EQ(bar->getPercent(), 2.0f);
    EXPECT_TRUE(take().empty());
    bar->setCurrVal(70);
    EXPECT_EQ(bar->getCurrVal(), 50.0f);
    EXPECT_EQ(take(), Log{"bar:304"});

    bar->setMaxVal(100);
    bar->setPercent(0.25f);
    EXPECT_EQ(bar->getCurrVal(), 25.0f);
    bar->setMinVal(100);
    EXPECT_EQ(bar->getPercent(), 0.0f);
    bar->setPercent(0.7f);
    EXPECT_EQ(bar->getCurrVal(), 100.0f);
    // Crossed bounds: the maximum wins.
    bar->setMinVal(80);
    bar->setMaxVal(60);
    bar->setCurrVal(0);
    EXPECT_EQ(bar->getCurrVal(), 60.0f);
}

TEST_F(BarTest, TrackIsClippedToTheFraction)
{
    struct Case {
        bool vertical;
        bool inverse;
        float value;
        QXRectangle clip;
    };
    const Case cases[] = {
        {false, true, 25, QXRectangle(150, 0, 50, 100)},
        {false, false, 25, QXRectangle(0, 0, 50, 100)},
        {true, false, 50, QXRectangle(0, 0, 200, 50)},
        {true, true, 50, QXRectangle(0, 50, 200, 50)},
    };
    for (const Case& c : cases) {
        auto* bar = make<QXProgress>(root, "bar", 0, 0, 200, 100);
        bar->initWithEmpty();
        bar->setVertical(c.vertical);
        bar->setInverse(c.inverse);
        bar->setCurrVal(c.value);
        frame();
        const QXRectangle& clip = bar->getTrack()->getClipRect();
        EXPECT_EQ(clip.x, c.clip.x);
        EXPECT_EQ(clip.y, c.clip.y);
        EXPECT_EQ(clip.width, c.clip.width);
        EXPECT_EQ(clip.height, c.clip.height);
        EXPECT_FALSE(bar->getTrack()->isTouchable());
        root->removeChild(bar, true);
    }
}

TEST_F(BarTest, InverseAloneWaitsForTheNextLayout)
{
    auto* bar = make<QXProgress>(root, "bar", 0, 0, 200, 20);
    bar->initWithEmpty();
    bar->setCurrVal(25);
    frame();
    bar->setInverse(true);
    frame();
    EXPECT_EQ(bar->getTrack()->getClipRect().x, 0.0f);
    bar->setCurrVal(26);
    frame();
    EXPECT_EQ(bar->getTrack()->getClipRect().x, 148.0f);
}

TEST_F(BarTest, AnimationReachesTheTargetExactly)
{
    auto* bar = make<QXProgress>(root, "bar", 0, 0, 200, 20);
    listen(bar, {QXUIEvent::CHANGE});
    bar->doAnim(0, 2);
    for (int i = 0; i < 10; ++i)
        tick(100);
    EXPECT_NEAR(bar->getCurrVal(), 50.0f, 0.01f);
    // The first tick only applies the addition.
    EXPECT_EQ(take().size(), 10u);
    for (int i = 0; i < 12; ++i)
        tick(100);
    EXPECT_EQ(bar->getCurrVal(), 0.0f);
    EXPECT_EQ(take().size(), 10u);
    EXPECT_FALSE(QXScheduler::instance()->hasAnimatable(bar));

    bar->doAnim(100, 1);
    tick(100);
    tick(100);
    const float moved = bar->getCurrVal();
    EXPECT_GT(moved, 0.0f);
    bar->doAnim(40, 0);
    tick(100);
    tick(100);
    EXPECT_EQ(bar->getCurrVal(), moved);
}

// Numbers that are not finite (a script's 0/0, bounds a float cannot span)
// never become the value, the fraction or the track's clip.
TEST_F(BarTest, NumbersThatAreNotFiniteNeverReachTheValueOrTheTrack)
{
    struct Case {
        const char* what;
        void (*act)(QXProgress*);
        float value;
    };
    const Case cases[] = {
        {"setCurrVal(nan)", [](QXProgress* b) { b->setCurrVal(std::nanf("")); }, 50},
        {"setPercent(nan)", [](QXProgress* b) { b->setPercent(std::nanf("")); }, 50},
        {"setPercent(inf), equal bounds",
         [](QXProgress* b) {
             b->setMaxVal(0);
             b->setMinVal(0);
             b->setPercent(INFINITY);
         },
         50},
        {"setMinVal(nan)", [](QXProgress* b) { b->setMinVal(std::nanf("")); }, 50},
        {"setMaxVal(inf)",
         [](QXProgress* b) {
             b->setMaxVal(INFINITY);
             b->setCurrVal(1e30f);
         },
         100},
        {"bounds a float cannot span",
         [](QXProgress* b) {
             b->setMinVal(-3e38f);
             b->setMaxVal(3e38f);
             b->setCurrVal(3e38f);
         },
         3e38f},
        {"doAnim(nan, 1)", [](QXProgress* b) { b->doAnim(std::nanf(""), 1); }, 50},
        {"doAnim(10, nan)", [](QXProgress* b) { b->doAnim(10, std::nanf("")); }, 50},
        {"doAnim(10, inf)", [](QXProgress* b) { b->doAnim(10, INFINITY); }, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* bar = make<QXProgress>(root, "bar", 0, 0, 200, 100);
        bar->initWithEmpty();
        bar->setCurrVal(50);
        c.act(bar);
        for (int i = 0; i < 3; ++i)
            tick(100);
        frame();
        EXPECT_EQ(bar->getCurrVal(), c.value);
        EXPECT_TRUE(std::isfinite(bar->getPercent()));
        EXPECT_TRUE(std::isfinite(bar->getMinVal()) && std::isfinite(bar->getMaxVal()));
        EXPECT_EQ(bar->getAnimTime(), 0.0f);
        const QXRectangle& clip = bar->getTrack()->getClipRect();
        EXPECT_TRUE(std::isfinite(clip.x) && std::isfinite(clip.y) && std::isfinite(clip.width) &&
                    std::isfinite(clip.height));
        root->removeChild(bar, true);
    }
}

class ScrollTest : public WidgetTest {
protected:
    // A horizontal bar at (0, 0) 300 x 20 with 20 px buttons and a 40 px thumb.
    QXScroll* bar(bool vertical = false)
    {
        auto* scroll = make<QXScroll>(root, "scroll", 0, 0, vertical ? 20 : 300, vertical ? 300 : 20);
        scroll->setVertical(vertical);
        scroll->initWithEmpty();
        for (QXComponent* part : {scroll->getDecrease(), scroll->getIncrease(), scroll->getTrack()}) {
            part->setWidth(20);
            part->setHeight(20);
        }
        if (vertical)
            scroll->getTrack()->setHeight(40);
        else
            scroll->getTrack()->setWidth(40);
        frame();
        return scroll;
    }
};

TEST_F(ScrollTest, ButtonsSitAtBothEndsOfTheContentRectangle)
{
    auto* scroll = bar();
    scroll->setContentArea("10,0,10,0");
    scroll->setWidth(320);
    frame();
    const QXRectangle& area = scroll->getTrackArea();
    EXPECT_EQ(area.x, 30.0f);
    EXPECT_EQ(area.width, 260.0f);
    EXPECT_EQ(scroll->getDecrease()->x, 10.0f);
    EXPECT_EQ(scroll->getIncrease()->x, 290.0f);
    // At 100 of 0..100 the thumb ends at the increase button.
    EXPECT_EQ(scroll->getTrack()->x, 250.0f);
}

TEST_F(ScrollTest, HeldButtonStepsThenRepeatsEveryTenMilliseconds)
{
    auto* scroll = bar();
    scroll->setCurrVal(0);
    listen(scroll, {QXUIEvent::CHANGE});
    mouse(QXMouseEvent::MOUSE_DOWN, 290, 10);
    EXPECT_EQ(scroll->getCurrVal(), 10.0f);
    EXPECT_EQ(take().size(), 1u);
    for (int i = 0; i < 49; ++i)
        tick(10);
    EXPECT_TRUE(scroll->isRepeatPending());
    EXPECT_EQ(scroll->getCurrVal(), 10.0f);
    tick(10);  // 500 ms: the repeat is set up
    EXPECT_EQ(scroll->getCurrVal(), 10.0f);
    tick(10);  // its first firing, 10 ms later
    EXPECT_EQ(scroll->getCurrVal(), 11.0f);
    for (int i = 0; i < 20; ++i)
        tick(10);
    EXPECT_TRUE(scroll->isRepeating());
    EXPECT_EQ(scroll->getCurrVal(), 31.0f);
    // A tick longer than the interval fires a due repeat once, not three times.
    tick(30);
    EXPECT_EQ(scroll->getCurrVal(), 32.0f);
    mouse(QXMouseEvent::MOUSE_UP, 290, 10);
    EXPECT_FALSE(scroll->isRepeating());
    for (int i = 0; i < 10; ++i)
        tick(10);
    EXPECT_EQ(scroll->getCurrVal(), 32.0f);
}

TEST_F(ScrollTest, ReleaseBeforeTheDelayCancelsAndAFullBarStaysQuiet)
{
    auto* scroll = bar();
    scroll->setCurrVal(95);
    listen(scroll, {QXUIEvent::CHANGE});
    mouse(QXMouseEvent::MOUSE_DOWN, 290, 10);
    EXPECT_EQ(scroll->getCurrVal(), 100.0f);
    EXPECT_EQ(take().size(), 1u);
    for (int i = 0; i < 80; ++i)
        tick(10);
    EXPECT_TRUE(scroll->isRepeating());
    EXPECT_TRUE(take().empty());
    mouse(QXMouseEvent::MOUSE_UP, 290, 10);

    scroll->setCurrVal(50);
    mouse(QXMouseEvent::MOUSE_DOWN, 10, 10);
    EXPECT_EQ(scroll->getCurrVal(), 40.0f);
    tick(10);
    tick(300);
    mouse(QXMouseEvent::MOUSE_UP, 10, 10);
    EXPECT_FALSE(scroll->isRepeatPending());
    for (int i = 0; i < 100; ++i)
        tick(10);
    EXPECT_EQ(scroll->getCurrVal(), 40.0f);
}

TEST_F(ScrollTest, DisposingAHeldBarStopsItsTimers)
{
    auto* scroll = bar();
    scroll->setCurrVal(0);
    mouse(QXMouseEvent::MOUSE_DOWN, 290, 10);
    for (int i = 0; i < 60; ++i)
        tick(10);
    ASSERT_TRUE(scroll->isRepeating());
    root->removeChild(scroll, true);
    EXPECT_FALSE(scroll->isRepeating());
    for (int i = 0; i < 10; ++i)
        tick(10);
    EXPECT_EQ(scroll->getCurrVal(), 10.0f + 10.0f);
}

TEST_F(ScrollTest, WheelStepsOnlyAVerticalBar)
{
    auto* vertical = bar(true);
    vertical->setCurrVal(50);
    const int deltas[] = {120, -120, 0};
    const float expected[] = {40, 50, 60};
    for (int i = 0; i < 3; ++i) {
        wheel(10, 150, deltas[i]);
        EXPECT_EQ(vertical->getCurrVal(), expected[i]) << deltas[i];
    }
    root->removeChild(vertical, true);
    auto* horizontal = bar();
    horizontal->setCurrVal(50);
    listen(horizontal, {QXMouseEvent::MOUSE_WHEEL});
    wheel(150, 10, 120);
    EXPECT_EQ(horizontal->getCurrVal(), 50.0f);
    EXPECT_EQ(take(), Log{"scroll:110"});
}

TEST_F(ScrollTest, ThumbDragFollowsThePointer)
{
    // Area 200 high (no buttons), thumb 50 high.
    auto* scroll = make<QXScroll>(root, "scroll", 0, 0, 20, 200);
    scroll->setVertical(true);
    QXComponent* thumb = make<QXComponent>(scroll, "track", 0, 0, 20, 50);
    scroll->checkChildComps();
    scroll->setCurrVal(0);
    frame();
    ASSERT_EQ(thumb->y, 0.0f);
    mouse(QXMouseEvent::MOUSE_DOWN, 10, 0);
    mouse(QXMouseEvent::MOUSE_MOVE, 10, 75);
    EXPECT_FLOAT_EQ(scroll->getPercent(), 0.5f);
    mouse(QXMouseEvent::MOUSE_UP, 10, 75);

    // A thumb as long as the area: the drag has no free length and the
    // value must not become NaN.
    thumb->setHeight(200);
    scroll->setCurrVal(30);
    frame();
    mouse(QXMouseEvent::MOUSE_DOWN, 10, 10);
    mouse(QXMouseEvent::MOUSE_MOVE, 10, 90);
    mouse(QXMouseEvent::MOUSE_UP, 10, 90);
    EXPECT_FALSE(std::isnan(scroll->getCurrVal()));
    EXPECT_EQ(scroll->getCurrVal(), 30.0f);
}

class ViewTest : public WidgetTest {
protected:
    // A view 120 x 100 with only a 20 px vertical bar: the window is 100 x 100.
    QXView* view()
    {
        auto* v = make<QXView>(root, "view", 0, 0, 120, 100);
        v->initWithEmpty();
        v->getVScroll()->setWidth(20);
        QXScroll* horizontal = v->getHScroll();
        v->setHScroll(nullptr);
        v->removeChild(horizontal, true);
        return v;
    }
};

TEST_F(ViewTest, ContentScrollsWithTheBarAndIsClippedToTheWindow)
{
    QXView* v = view();
    make<QXComponent>(v->getContent(), "a", 0, 0, 50, 150);
    make<QXComponent>(v->getContent(), "b", 0, 150, 50, 150);
    v->updateContentArea();
    frame();
    EXPECT_EQ(v->getContentRect()->width, 100.0f);
    EXPECT_EQ(v->getContentFullRect()->height, 300.0f);
    EXPECT_EQ(v->getVScroll()->x, 100.0f);
    listen(v, {QXUIEvent::CHANGE});
    v->getVScroll()->setPercent(0.5f);
    // The bar's CHANGE is passed on by the view.
    EXPECT_EQ(take(), Log{"view:304"});
    QXComponent* content = v->getContent();
    EXPECT_EQ(content->y, -100.0f);
    EXPECT_EQ(content->getClipRect().y, 100.0f);
    EXPECT_EQ(content->getClipRect().height, 100.0f);

    // The wheel over the window steps the bar.
    v->getVScroll()->setCurrVal(50);
    wheel(50, 50, 120);
    EXPECT_EQ(v->getVScroll()->getCurrVal(), 40.0f);
    wheel(50, 50, -120);
    EXPECT_EQ(v->getVScroll()->getCurrVal(), 50.0f);

    // A drag inside the window moves the content with the pointer.
    mouse(QXMouseEvent::MOUSE_DOWN, 50, 50);
    mouse(QXMouseEvent::MOUSE_MOVE, 50, 30);
    EXPECT_FLOAT_EQ(v->getVScroll()->getPercent(), 0.6f);
    mouse(QXMouseEvent::MOUSE_UP, 50, 30);
    // A press on the bar starts no drag of the content.
    const float before = v->getVScroll()->getCurrVal();
    mouse(QXMouseEvent::MOUSE_DOWN, 110, 50);
    mouse(QXMouseEvent::MOUSE_MOVE, 60, 10);
    mouse(QXMouseEvent::MOUSE_UP, 60, 10);
    EXPECT_EQ(v->getVScroll()->getCurrVal(), before);
}

TEST_F(ViewTest, ContentThatFitsDisablesTheBar)
{
    QXView* v = view();
    make<QXComponent>(v->getContent(), "a", 0, -20, 50, 80);
    v->getVScroll()->setCurrVal(40);
    listen(v->getVScroll(), {QXUIEvent::CHANGE});
    v->updateContentArea();
    frame();
    // One CHANGE, which the view passes on as its own.
    EXPECT_EQ(take(), Log{"view:304"});
    EXPECT_EQ(v->getVScroll()->getCurrVal(), 0.0f);
    EXPECT_TRUE(v->getVScroll()->isDisable());
    // The full rectangle starts at the child above the origin.
    EXPECT_EQ(v->getContentFullRect()->y, -20.0f);
    EXPECT_EQ(v->getContent()->y, 20.0f);
    wheel(50, 50, -120);
    EXPECT_EQ(v->getVScroll()->getCurrVal(), 0.0f);
}

TEST_F(ViewTest, InverseBarStandsLeftOnceLaidOut)
{
    QXView* v = view();
    // The bar's own first layout resizes it, which lays the view out again.
    for (int i = 0; i < 3; ++i)
        frame();
    v->setVInverse(true);
    frame();
    EXPECT_EQ(v->getVScroll()->x, 100.0f);
    v->updateContentArea();
    frame();
    EXPECT_EQ(v->getVScroll()->x, 0.0f);
    EXPECT_EQ(v->getContentRect()->x, 20.0f);
    // Without a content, addContent does nothing.
    auto* content = static_cast<QXComponent*>(v->getChild("content"));
    v->setContent(nullptr);
    QXComponent* loose = make<QXComponent>(nullptr, "loose", 0, 0, 5, 5);
    v->addContent(loose);
    EXPECT_EQ(content->numChildren(), 0);
    EXPECT_EQ(loose->getParent(), nullptr);
    loose->dispose();
    delete loose;
}

// A bar taken away leaves the window one layout behind: for a moment the
// vertical bar is enabled while nothing is hidden. A drag then has no length
// to scroll over; it must not store NaN, which no step could move again.
TEST_F(ViewTest, ADragWithNothingHiddenLeavesTheBarsUsable)
{
    auto* v = make<QXView>(root, "view", 0, 0, 120, 100);
    v->initWithEmpty();
    v->getVScroll()->setWidth(20);
    v->getHScroll()->setHeight(20);
    make<QXComponent>(v->getContent(), "a", 0, 0, 50, 100);
    v->updateContentArea();
    // The bars' own first layouts resize them, which lays the view out again.
    for (int i = 0; i < 3; ++i)
        frame();
    QXScroll* vbar = v->getVScroll();
    vbar->setCurrVal(0);
    ASSERT_EQ(v->getContentRect()->height, 80.0f);
    ASSERT_FALSE(vbar->isDisable());

    QXScroll* hbar = v->getHScroll();
    v->setHScroll(nullptr);
    v->removeChild(hbar, true);
    frame();
    ASSERT_EQ(v->getContentRect()->height, v->getContentFullRect()->height);
    ASSERT_FALSE(vbar->isDisable());
    // A sideways drag: no distance over no free length.
    mouse(QXMouseEvent::MOUSE_DOWN, 50, 50);
    mouse(QXMouseEvent::MOUSE_MOVE, 30, 50);
    EXPECT_FALSE(std::isnan(vbar->getCurrVal()));
    // Nor does a drag over it jump to an end.
    mouse(QXMouseEvent::MOUSE_MOVE, 30, 20);
    mouse(QXMouseEvent::MOUSE_UP, 30, 20);
    EXPECT_EQ(vbar->getCurrVal(), 0.0f);
    // The bar still steps.
    wheel(50, 50, -120);
    EXPECT_EQ(vbar->getCurrVal(), 10.0f);
    EXPECT_TRUE(std::isfinite(v->getContent()->y));
}

class ListTest : public WidgetTest {
protected:
    QXList* list(float w = 100, float h = 100)
    {
        auto* l = make<QXList>(root, "list", 0, 0, w, h);
        l->initWithEmpty();
        l->getVScroll()->setWidth(0.1f);
        QXScroll* horizontal = l->getHScroll();
        l->setHScroll(nullptr);
        l->removeChild(horizontal, true);
        return l;
    }
    QXCheckBox* item(QXList* l, const char* name, float h)
    {
        auto* box = make<QXCheckBox>(nullptr, name, 0, 0, 10, h);
        l->addItem(box);
        return box;
    }
    // Rows with a title draw it: the draws of a frame count the rows drawn.
    // A title shows from the frame after its text was first rasterised.
    int drawFrame()
    {
        frame();
        frame();
        return uiStage()->renderState.drawCalls;
    }
};

TEST_F(ListTest, ItemsStackAtWholePixelsAndTheWindowWidth)
{
    QXList* l = list(100, 100);
    QXCheckBox* a = item(l, "a", 20.6f);
    QXCheckBox* b = item(l, "b", 20.6f);
    QXCheckBox* c = item(l, "c", 30);
    l->updateContentAreaImpl();
    EXPECT_EQ(l->getContentRect()->width, 99.9f);
    EXPECT_EQ(a->y, 0.0f);
    EXPECT_EQ(b->y, 20.0f);
    EXPECT_EQ(c->y, 40.0f);
    EXPECT_EQ(c->getWidth(), 99.0f);
    EXPECT_EQ(a->getGroupID(), 1);

    // Index 0 puts an item first; adding it again changes nothing.
    QXCheckBox* d = make<QXCheckBox>(nullptr, "d", 0, 0, 10, 10);
    l->addItem(d, 0);
    l->addItem(d);
    EXPECT_EQ(l->numItems(), 4);
    EXPECT_EQ(l->getItem(0), d);
}

TEST_F(ListTest, RemovingWithoutAnItemTakesTheIndexedOrTheLast)
{
    struct Case {
        int index;
        const char* removed;
        const char* left;
    };
    // Out of range, on either side, names the last item.
    const Case cases[] = {{99, "c", "ab"}, {-5, "c", "ab"}, {-1, "c", "ab"},
                          {3, "c", "ab"},  {0, "a", "bc"},  {1, "b", "ac"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        QXList* l = list();
        for (const char* name : {"a", "b", "c"})
            item(l, name, 20);
        QXCheckBox* gone = nullptr;
        for (int i = 0; i < l->numItems(); ++i)
            if (l->getItem(i)->getName() == c.removed)
                gone = l->getItem(i);
        l->removeItem(nullptr, c.index);
        std::string left;
        for (int i = 0; i < l->numItems(); ++i)
            left += l->getItem(i)->getName();
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(l->getContent()->numChildren(), 2);
        ASSERT_NE(gone, nullptr);
        EXPECT_EQ(gone->getParent(), nullptr);
        gone->dispose();
        delete gone;
        root->removeChild(l, true);
    }
    // An item not in the list names nothing; an empty list loses nothing.
    QXList* l = list();
    item(l, "a", 20);
    QXCheckBox* stranger = make<QXCheckBox>(root, "stranger", 0, 0, 10, 10);
    l->removeItem(stranger, 99);
    EXPECT_EQ(l->numItems(), 1);
    EXPECT_EQ(stranger->getParent(), root);
    l->removeItem(nullptr, -1, true);
    l->removeItem(nullptr, 99);
    EXPECT_EQ(l->numItems(), 0);
}

TEST_F(ListTest, ClickSelectsOneItemAndTheListPassesItOn)
{
    QXList* l = list();
    QXCheckBox* a = item(l, "a", 20);
    QXCheckBox* b = item(l, "b", 20);
    item(l, "c", 20);
    frame();
    listen(l, {QXUIEvent::CHANGE});
    click(30, 10);
    EXPECT_EQ(take(), Log{"list:304"});
    click(30, 30);
    EXPECT_EQ(take(), Log{"list:304"});
    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(l->getSelectItem(), b);
    EXPECT_EQ(l->getSelectItemIndex(), 1);
    l->setSelectItemIndex(-1);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(l->getSelectItem(), nullptr);
    l->setSelectItemIndex(2);
    EXPECT_EQ(take(), Log{"list:304"});
    EXPECT_EQ(l->getSelectItemIndex(), 2);
}

TEST_F(ListTest, LockedRowStaysAtTheTop)
{
    QXList* l = list(100, 50);
    std::vector<QXCheckBox*> items;
    for (const char* name : {"a", "b", "c", "d", "e"})
        items.push_back(item(l, name, 20));
    l->setLockItemY(1);
    frame();
    l->getVScroll()->setPercent(1.0f);
    QXComponent* content = l->getContent();
    // 100 of content in a window of 50: scrolled by 50.
    EXPECT_EQ(content->y, -50.0f);
    EXPECT_EQ(items[0]->y + content->y, 0.0f);
    EXPECT_EQ(items[0]->getZOrder(), 1);
    EXPECT_EQ(items[1]->y, 20.0f);
}

TEST_F(ListTest, OnlyTheRowsInTheWindowAreDrawn)
{
    QXList* l = list(100, 100);
    std::vector<QXCheckBox*> items;
    for (int i = 0; i < 1000; ++i) {
        items.push_back(item(l, "row", 20));
        items.back()->setTitleText("r");
    }
    // A new bar stands at its maximum: the top of the list is asked for.
    l->getVScroll()->setCurrVal(0);
    frame();
    EXPECT_EQ(l->getShownFirst(), 0);
    EXPECT_EQ(l->getShownEnd(), 5);
    EXPECT_EQ(drawFrame(), 5);
    // Half a row down: six rows meet the window.
    l->getVScroll()->setPercent(10.0f / (20000 - 100));
    frame();
    EXPECT_EQ(l->getShownFirst(), 0);
    EXPECT_EQ(l->getShownEnd(), 6);
    EXPECT_EQ(drawFrame(), 6);
    // The wheel far down: the rows there, and only they.
    l->getVScroll()->setPercent(0.5f);
    frame();
    const int first = l->getShownFirst();
    EXPECT_EQ(first, (20000 - 100) / 2 / 20);
    EXPECT_EQ(drawFrame(), l->getShownEnd() - first);
    EXPECT_LE(drawFrame(), 6);
    // Leaving rows out of the drawing is not hiding them.
    for (QXCheckBox* each : items)
        ASSERT_TRUE(each->isVisible());
    // A locked row is drawn wherever the list stands.
    l->setLockItemY(1);
    frame();
    EXPECT_EQ(items[0]->y + l->getContent()->y, 0.0f);
    EXPECT_EQ(drawFrame(), l->getShownEnd() - first + 1);
}

// The script's own visibility of a row survives whatever the list does with
// its window: a restack, a scroll away and back, the row's removal.
TEST_F(ListTest, ARowTheScriptHidStaysHidden)
{
    enum class Step { Restack, ScrollAwayAndBack, Remove };
    for (Step step : {Step::Restack, Step::ScrollAwayAndBack, Step::Remove}) {
        SCOPED_TRACE(static_cast<int>(step));
        QXList* l = list(100, 100);
        std::vector<QXCheckBox*> items;
        for (int i = 0; i < 50; ++i) {
            items.push_back(item(l, "row", 20));
            items.back()->setTitleText("r");
        }
        l->getVScroll()->setCurrVal(0);
        frame();
        QXCheckBox* hidden = items[2];
        hidden->setVisible(false);
        frame();
        EXPECT_EQ(drawFrame(), 4);
        switch (step) {
        case Step::Restack:
            item(l, "more", 20);
            break;
        case Step::ScrollAwayAndBack:
            l->getVScroll()->setPercent(1.0f);
            frame();
            l->getVScroll()->setPercent(0.0f);
            break;
        case Step::Remove:
            l->removeItem(hidden);
            break;
        }
        frame();
        EXPECT_FALSE(hidden->isVisible());
        EXPECT_EQ(drawFrame(), step == Step::Remove ? 5 : 4);
        root->removeChild(l, true);
        if (step == Step::Remove) {
            hidden->dispose();
            delete hidden;
        }
    }
}

// A script's delete of a row leaves the list as removeItem would: counted
// no more, the rows below close up, and the window's search finds every row
// it meets (a slot left behind read as a row at 0 and culled a shown one).
TEST_F(ListTest, ADeletedRowLeavesTheList)
{
    QXList* l = list(100, 100);
    std::vector<QXCheckBox*> items;
    for (int i = 0; i < 50; ++i) {
        items.push_back(item(l, "row", 20));
        items.back()->setTitleText("r");
    }
    l->getVScroll()->setCurrVal(0);
    frame();
    ASSERT_EQ(drawFrame(), 5);
    ASSERT_TRUE(QXLifetime::letGo(items[1]));
    EXPECT_EQ(l->numItems(), 49);
    EXPECT_EQ(l->getItem(1), items[2]);
    EXPECT_EQ(l->findItemIndex(items[2]), 1);
    frame();
    EXPECT_EQ(items[2]->y, 20.0f);
    EXPECT_EQ(drawFrame(), 5);
    // Half a row down: six rows meet the window, and all six are drawn.
    l->getVScroll()->setPercent(10.0f / (49 * 20 - 100));
    frame();
    EXPECT_EQ(l->getShownFirst(), 0);
    EXPECT_EQ(l->getShownEnd(), 6);
    EXPECT_EQ(drawFrame(), 6);
    for (int i = 2; i <= 6; ++i)
        EXPECT_FALSE(items[static_cast<std::size_t>(i)]->culled) << i;
}

// Right after a script deletes an item, every member that takes or answers
// an index counts only the items still there: the indices close up over the
// deleted one at once, not at the next frame.
TEST_F(ListTest, IndicesCloseUpOverADeletedItem)
{
    struct Case {
        const char* step;
        std::function<void(QXList*, QXCheckBox* fresh)> run;
        const char* left;
        const char* selected;
    };
    // a b c d with d selected, then b deleted.
    const Case cases[] = {
        {"setSelectItemIndex 1", [](QXList* l, QXCheckBox*) { l->setSelectItemIndex(1); }, "acd", "c"},
        {"setSelectItemIndex 2", [](QXList* l, QXCheckBox*) { l->setSelectItemIndex(2); }, "acd", "d"},
        {"setSelectItemIndex 3, past the end", [](QXList* l, QXCheckBox*) { l->setSelectItemIndex(3); }, "acd", ""},
        {"setSelectItem of getItem 1", [](QXList* l, QXCheckBox*) { l->setSelectItem(l->getItem(1)); }, "acd", "c"},
        {"removeItem nil 1", [](QXList* l, QXCheckBox*) { l->removeItem(nullptr, 1); }, "ad", "d"},
        {"removeItem nil 3, the last", [](QXList* l, QXCheckBox*) { l->removeItem(nullptr, 3); }, "ac", ""},
        {"addItem at 2", [](QXList* l, QXCheckBox* fresh) { l->addItem(fresh, 2); }, "aced", "d"},
        {"addItem at 3, the end", [](QXList* l, QXCheckBox* fresh) { l->addItem(fresh, 3); }, "acde", "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        QXList* l = list();
        std::vector<QXCheckBox*> items;
        for (const char* name : {"a", "b", "c", "d"})
            items.push_back(item(l, name, 20));
        l->setSelectItem(items[3]);
        std::vector<QXWeakRef<QXCheckBox>> rows(items.begin(), items.end());
        ASSERT_TRUE(QXLifetime::letGo(items[1]));
        QXCheckBox* fresh = make<QXCheckBox>(nullptr, "e", 0, 0, 10, 20);
        c.run(l, fresh);
        std::string left;
        for (int i = 0; i < l->numItems(); ++i)
            left += l->getItem(i)->getName();
        EXPECT_EQ(left, c.left);
        QXCheckBox* selected = l->getSelectItem();
        EXPECT_EQ(selected ? selected->getName() : "", c.selected);
        EXPECT_EQ(l->getSelectItemIndex(), selected ? static_cast<int>(left.find(selected->getName())) : -1);
        if (selected) {
            EXPECT_EQ(l->findItemIndex(selected), l->getSelectItemIndex());
        }
        // The rows stack over the gap in the next frame.
        frame();
        for (int i = 0; i < l->numItems(); ++i)
            EXPECT_EQ(l->getItem(i)->y, 20.0f * static_cast<float>(i)) << i;
        // Rows taken out of the list are no longer the content's to free.
        rows.emplace_back(fresh);
        root->removeChild(l, true);
        for (const auto& weak : rows) {
            if (QXCheckBox* row = weak.get(); row && !row->getParent()) {
                row->dispose();
                delete row;
            }
        }
        frame();
    }
}

// A row scrolled out of the window while pressed or under the pointer still
// hears its release and the pointer leaving, as any row outside the window.
TEST_F(ListTest, ARowScrolledAwayIsStillReleased)
{
    QXList* l = list(100, 100);
    std::vector<QXCheckBox*> items;
    for (int i = 0; i < 50; ++i) {
        items.push_back(item(l, i == 0 ? "first" : "row", 20));
        items.back()->setTitleText("r");
    }
    l->getVScroll()->setCurrVal(0);
    l->getVScroll()->setStepVal(50);
    frame();
    QXCheckBox* first = items[0];
    listen(first, {QXMouseEvent::MOUSE_UP, QXUIEvent::MOUSE_OUT});
    mouse(QXMouseEvent::MOUSE_MOVE, 30, 10);
    mouse(QXMouseEvent::MOUSE_DOWN, 30, 10);
    ASSERT_TRUE(first->isPressed());
    ASSERT_TRUE(first->isOver());
    wheel(30, 10, -120);
    frame();
    ASSERT_GT(l->getShownFirst(), 0) << "the first row has left the window";
    // Released where it no longer is, then the pointer moves on.
    mouse(QXMouseEvent::MOUSE_UP, 30, 10);
    mouse(QXMouseEvent::MOUSE_MOVE, 30, 12);
    EXPECT_EQ(take(), (Log{"first:106", "first:307"}));
    EXPECT_FALSE(first->isPressed());
    EXPECT_FALSE(first->isOver());
    EXPECT_EQ(first->getState(), QXComponent::STATE_NORMAL);
    // Let go of, it is left out of the drawing from the next scroll on.
    EXPECT_FALSE(first->culled);
    wheel(30, 12, -120);
    EXPECT_TRUE(first->culled);
}

// A row left out of the drawing is still in the layout: its new size
// restacks the rows below and moves the scroll range in the next frame, as a
// drawn row's does.
TEST_F(ListTest, ARowOutsideTheWindowThatChangesSizeRestacksTheList)
{
    enum class Grow { Row, TreeChild };
    for (Grow grow : {Grow::Row, Grow::TreeChild}) {
        SCOPED_TRACE(static_cast<int>(grow));
        QXList* l = list(100, 100);
        std::vector<QXCheckBox*> rows;
        QXCheckBox* child = nullptr;
        for (int i = 0; i < 50; ++i) {
            if (i == 30) {
                auto* tree = make<QXListItem>(nullptr, "tree", 0, 0, 10, 20);
                child = make<QXCheckBox>(nullptr, "child", 0, 0, 10, 20);
                tree->addItem(child);
                tree->setExpanded(true);
                l->addItem(tree);
                rows.push_back(tree);
            } else {
                rows.push_back(item(l, "row", 20));
            }
        }
        l->getVScroll()->setCurrVal(0);
        // The bar's own first layouts resize it, which lays the list out
        // again: settled after three frames.
        for (int i = 0; i < 3; ++i)
            frame();
        ASSERT_FALSE(l->isFullRectDirty());
        ASSERT_EQ(l->getContentFullRect()->height, 1020.0f);
        ASSERT_TRUE(rows[30]->culled);
        if (grow == Grow::Row)
            rows[30]->setHeight(100);
        else
            child->setHeight(100);
        frame();
        // Either way the tree row is 120 high now: 49 rows of 20 and it.
        EXPECT_EQ(l->getContentFullRect()->height, 1100.0f);
        EXPECT_EQ(rows[31]->y, 720.0f);
        EXPECT_TRUE(rows[30]->culled);
        // The new range: the bar's end shows the new last row.
        l->getVScroll()->setPercent(1.0f);
        EXPECT_EQ(l->getContent()->y, -1000.0f);
        root->removeChild(l, true);
    }
}

TEST_F(ListTest, ExpandingATreeItemRestacksTheRowsBelow)
{
    QXList* l = list();
    auto* parent = make<QXListItem>(nullptr, "p", 0, 0, 10, 20);
    l->addItem(parent);
    QXCheckBox* below = item(l, "below", 20);
    parent->addItem(make<QXCheckBox>(nullptr, "k1", 0, 0, 10, 20));
    parent->addItem(make<QXCheckBox>(nullptr, "k2", 0, 0, 10, 30));
    frame();
    EXPECT_EQ(below->y, 20.0f);
    parent->setExpanded(true);
    frame();
    EXPECT_EQ(below->y, 70.0f);
    QXCheckBox* removed = parent->getItem(0);
    parent->removeItem(nullptr, 0);
    frame();
    EXPECT_EQ(below->y, 50.0f);
    removed->dispose();
    delete removed;
}

}  // namespace
