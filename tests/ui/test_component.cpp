// The component base: grids and areas, state rows, titles, frame URLs, and
// relative placement.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "UITestSupport.h"
#include "core/QXEvent.h"
#include "core/QXLifetime.h"
#include "core/QXObjEvent.h"
#include "core/QXPointVector.h"
#include "core/QXScheduler.h"
#include "core/QXTweenProp.h"
#include "core/QXWeakRef.h"
#include "core/QXXMLTree.h"
#include "display/QXImage.h"
#include "display/QXInsets.h"
#include "tests/support/CostAtScale.h"
#include "ui/QXComponent.h"
#include "ui/QXTextField.h"

namespace {

using ComponentTest = UITest;

QXComponent* addComponent(QXDisplayContainer* parent, const char* name)
{
    QXComponent* component = QXComponent::createObj();
    component->setName(name);
    parent->addChild(component, -1);
    return component;
}

TEST_F(ComponentTest, GridsAndClips)
{
    QXComponent* c = addComponent(root, "c");
    c->setSizeGrid("1,2,3,4");
    EXPECT_EQ(c->getSizeGrid(), "1,2,3,4");
    for (const char* cleared : {"0,0,0,0", "1,2,3"}) {
        c->setSizeGrid("1,2,3,4");
        c->setSizeGrid(cleared);
        EXPECT_EQ(c->getSizeGrid(), "") << cleared;
        EXPECT_EQ(c->getSizeGridRecord(), nullptr);
    }
    c->setSizeClips("3,0,0,0");
    EXPECT_EQ(c->getSizeClipsRecord(), nullptr);
    c->setSizeClips("4,3,,");
    ASSERT_NE(c->getSizeClipsRecord(), nullptr);
    EXPECT_EQ(c->getSizeClipsRecord()->cols, 4.0f);
    EXPECT_EQ(c->getSizeClipsRecord()->rows, 3.0f);
    EXPECT_EQ(c->getSizeClipsRecord()->col, 0.0f);
    EXPECT_EQ(c->getSizeClipsRecord()->row, 0.0f);
    c->setState(QXComponent::STATE_PRESSED);
    EXPECT_EQ(c->getSizeClipsRecord()->row, 2.0f);
    c->setState(QXComponent::STATE_NORMAL);
    c->setSizeClips("1,2,0,0");
    c->setState(QXComponent::STATE_PRESSED);
    EXPECT_EQ(c->getSizeClipsRecord()->row, 1.0f);
}

TEST_F(ComponentTest, TitleTextKeepsEscapedLineBreaks)
{
    QXComponent* c = addComponent(root, "c");
    EXPECT_EQ(c->getTitle(), nullptr);
    c->setTitleText("a\\nb");
    ASSERT_NE(c->getTitle(), nullptr);
    EXPECT_EQ(c->getTitle()->getText(), "a\nb");
    EXPECT_EQ(c->getTitleText(), "a\\nb");
    c->setWidth(100);
    c->setHeight(50);
    frame();
    EXPECT_EQ(c->getTitle()->getRasterHeight(), 32);  // two lines

    QXComponent* input = addComponent(root, "input");
    input->mIsTextInput = true;
    input->setTitleText("a\\nb");
    EXPECT_EQ(input->getTitle()->getText(), "a\\nb");
    frame();
    EXPECT_EQ(input->getTitle()->getRasterHeight(), 18);
}

// A backslash that is the second byte of a double-byte character (GBK D5 5C)
// is part of it: with an "n" after it, no line break cuts the character.
TEST_F(ComponentTest, TitleEscapesAreReadACharacterAtATime)
{
    const struct {
        std::string given, shown;
    } cases[] = {
        {"\xD5\x5Cn", "\xD5\x5Cn"},
        {"\xD5\x5C\\n", "\xD5\x5C\n"},
        {"a\xD5\x5Cnb\\nc", "a\xD5\x5Cnb\nc"},
        {"\\n\\n", "\n\n"},
        {"\\", "\\"},
        {"\xD5", "\xD5"},
    };
    QXComponent* c = addComponent(root, "c");
    for (const auto& k : cases) {
        c->setTitleText(k.given);
        ASSERT_NE(c->getTitle(), nullptr);
        EXPECT_EQ(c->getTitle()->getText(), k.shown) << k.given;
    }
}

TEST_F(ComponentTest, FrameUrls)
{
    QXComponent* c = addComponent(root, "c");
    c->setFrameUrls("ui/fx", 1, 3, true);
    EXPECT_EQ(c->getFrameUrls(), (std::vector<std::string>{"ui/fx00001.png", "ui/fx00002.png", "ui/fx00003.png"}));
    c->setFrameUrls("ui/fx", 1, 3, false);
    EXPECT_EQ(c->getFrameUrls(), (std::vector<std::string>{"ui/fx1.png", "ui/fx2.png", "ui/fx3.png"}));
    // Every name repeats the base: names past the bound in all are refused
    // before any is made, and the list stays.
    const std::string base(300, 'b');
    EXPECT_GT((base.size() + 9) * QXComponent::kMaxFrameUrls, QXComponent::kMaxFrameUrlBytes);
    EXPECT_FALSE(c->setFrameUrls(base, 0, QXComponent::kMaxFrameUrls, false));
    EXPECT_EQ(c->getFrameUrls().size(), 3u);
    EXPECT_TRUE(c->setFrameUrls(base, 0, 1000, false));
    EXPECT_EQ(c->getFrameUrls().back(), base + "999.png");
}

TEST_F(ComponentTest, FrameAnimationPlaysItsLoopsThenStops)
{
    QXComponent* c = addComponent(root, "c");
    c->addEventListener(QXObjEvent::OBJ_PLAYOUT, QXFunction::fromFunction(&logEvent));
    c->setFrameUrls("ui/fx", 1, 3, false);
    c->setFrameRate(10, 0, 2);
    ASSERT_NE(c->getFrameTimer(), nullptr);
    ASSERT_NE(c->getBackground(), nullptr);
    std::vector<std::string> shown{c->getBackground()->getResUrl()};
    for (int tick = 0; tick < 6; ++tick) {
        QXScheduler::instance()->advance(100);
        shown.push_back(c->getBackground()->getResUrl());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"ui/fx1.png", "ui/fx2.png", "ui/fx3.png", "ui/fx1.png", "ui/fx2.png",
                                               "ui/fx3.png", ""}));
    EXPECT_EQ(eventLog(), (std::vector<std::string>{"c:206", "c:206"}));
    // The next tick lets the timer go.
    QXScheduler::instance()->advance(100);
    EXPECT_EQ(c->getFrameTimer(), nullptr);
    QXScheduler::instance()->advance(100);
    EXPECT_EQ(eventLog().size(), 2u);
}

// A cell grid of one column is a grid all the same: each tick wraps its
// column and announces the play-out; the URL frames no longer step.
TEST_F(ComponentTest, AOneColumnCellGridHoldsTheUrlFrames)
{
    QXComponent* c = addComponent(root, "c");
    c->addEventListener(QXObjEvent::OBJ_PLAYOUT, QXFunction::fromFunction(&logEvent));
    c->setFrameUrls("ui/fx", 1, 3, false);
    c->setFrameRate(10, 0, 0);
    ASSERT_NE(c->getFrameTimer(), nullptr);
    c->setSizeClips("1,1,0,0");
    const std::string before = c->getBackground()->getResUrl();
    for (int tick = 0; tick < 3; ++tick)
        QXScheduler::instance()->advance(100);
    EXPECT_EQ(c->getBackground()->getResUrl(), before);
    EXPECT_EQ(c->getSizeClipsRecord()->col, 0.0f);
    EXPECT_EQ(eventLog(), (std::vector<std::string>{"c:206", "c:206", "c:206"}));
    EXPECT_NE(c->getFrameTimer(), nullptr);
}

// Values near the int's ends are kept as floats, which round the largest
// up to 2^31: read back they saturate rather than turn negative, and a
// saved layout writes them so.
TEST_F(ComponentTest, GridValuesPastAnIntReadBackSaturated)
{
    QXComponent* c = addComponent(root, "c");
    c->setSizeGrid("2147483647,2147483600,-2147483648,1");
    EXPECT_EQ(c->getSizeGrid(), "2147483647,2147483647,-2147483648,1");
    // (The row follows the state: 0 for the normal one.)
    c->setSizeClips("2147483647,2,2147483647,0");
    EXPECT_EQ(c->getSizeClips(), "2147483647,2,2147483647,0");
    QXXMLTree document;
    document.init("component");
    c->saveXML(&document);
    EXPECT_EQ(document.get("sizeGrid"), "2147483647,2147483647,-2147483648,1");
    EXPECT_EQ(document.get("sizeClips"), "2147483647,2,2147483647,0");
}

TEST_F(ComponentTest, RelativePlacementIsTruncatedAtTheDraw)
{
    QXComponent* parent = addComponent(root, "parent");
    parent->setWidth(300);
    parent->setHeight(100);
    QXComponent* child = addComponent(parent, "child");
    child->setRelPosition(0.5f, 0.0f);
    child->mAbsX = -50;
    child->updatePosition();
    frame();
    EXPECT_EQ(child->x, 100.0f);
    parent->setWidth(301);
    frame();
    EXPECT_EQ(child->x, 100.0f);

    child->setPositionX(10.7f);
    EXPECT_EQ(child->mAbsX, 10.7f);
    EXPECT_EQ(child->x, 10.0f);
    child->mRelX = 0.0f;
    child->updatePositionImpl();
    EXPECT_EQ(child->x, 10.0f);

    child->setRelSize(1.0f, 0.0f);
    frame();
    EXPECT_EQ(child->getWidth(), 301.0f);
    child->setWidth(120);
    frame();
    EXPECT_EQ(child->mRelWidth, 0.0f);
    EXPECT_EQ(child->getWidth(), 120.0f);
    parent->setWidth(400);
    frame();
    EXPECT_EQ(child->getWidth(), 120.0f);
}

// A child placed or sized from its parent follows each of the parent's
// resizes wherever it sits: hidden at the time, made relative after, or
// moved under another parent; one placed absolutely stays where it is.
TEST_F(ComponentTest, RelativeChildrenFollowTheirParentsResize)
{
    const struct {
        const char* what;
        std::function<void(QXComponent* parent, QXComponent* other, QXComponent* child)> between;
        float relWidth, relX;
        float width, x;
    } cases[] = {
        {"sized from the parent", [](QXComponent*, QXComponent*, QXComponent*) {}, 0.5f, 0.0f, 210.0f, 5.0f},
        {"placed from the parent", [](QXComponent*, QXComponent*, QXComponent*) {}, 0.0f, 0.25f, 10.0f, 105.0f},
        {"placed absolutely", [](QXComponent*, QXComponent*, QXComponent*) {}, 0.0f, 0.0f, 10.0f, 5.0f},
        {"hidden through the resize",
         [this](QXComponent* parent, QXComponent*, QXComponent* child) {
             child->visible = false;
             parent->setWidth(400);
             frame();
             child->visible = true;
         },
         0.5f, 0.25f, 210.0f, 105.0f},
        {"made relative after the resize",
         [this](QXComponent* parent, QXComponent*, QXComponent* child) {
             parent->setWidth(400);
             frame();
             child->setRelSize(0.5f, 0.0f);
         },
         0.0f, 0.0f, 210.0f, 5.0f},
        {"moved under a parent resized before",
         [](QXComponent*, QXComponent* other, QXComponent* child) { other->addChild(child, -1); }, 0.5f, 0.25f, 110.0f,
         55.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QXComponent* parent = addComponent(root, "parent");
        parent->setWidth(100);
        QXComponent* other = addComponent(root, "other");
        other->setWidth(200);
        QXComponent* child = addComponent(parent, "child");
        child->setWidth(10);
        child->setPositionX(5);
        if (c.relWidth != 0.0f)
            child->setRelSize(c.relWidth, 0.0f);
        if (c.relX != 0.0f)
            child->setRelPosition(c.relX, 0.0f);
        frame();
        c.between(parent, other, child);
        parent->setWidth(400);
        frame();
        EXPECT_EQ(child->width, c.width);
        EXPECT_EQ(child->x, c.x);
        root->removeChildren(true);
    }
}

// A resize marks the children that follow it without a walk of the others:
// a panel of thousands of children resized once a frame costs the same as
// one of a few hundred.
TEST_F(ComponentTest, AResizeCostsTheSameHoweverManyChildrenThePanelHas)
{
    constexpr int kBatch = 48;
    auto build = [this](int n) {
        QXComponent* panel = addComponent(root, "panel");
        panel->setWidth(100);
        for (int i = 0; i < n; ++i)
            addComponent(panel, "child");
        // One follows the panel, so the resize has a child to mark.
        addComponent(panel, "follower")->setRelSize(1.0f, 0.0f);
        frame();
        return panel;
    };
    auto resize = [](QXComponent* panel) {
        return std::vector<costatscale::Form>{{"a resize and its layout", [panel] {
                                                   for (int k = 0; k < kBatch; ++k) {
                                                       panel->setWidth(static_cast<float>(100 + k % 2));
                                                       panel->prepareRender();
                                                   }
                                               }}};
    };
    QXComponent* small = build(2048);
    QXComponent* large = build(4 * 2048);
    costatscale::expectFlat(resize(small), resize(large));
    // The follower still follows the last of the resizes.
    for (QXComponent* panel : {small, large}) {
        panel->setWidth(300);
        frame();
        EXPECT_EQ(panel->getChild("follower")->width, 300.0f);
    }
}

// Positions and sizes come from layout files: one past an int saturates at
// the int's limit, and NaN is 0, instead of the cast's wrapped value.
TEST_F(ComponentTest, PlacementPastAnIntSaturates)
{
    const struct {
        float value, placed;
    } cases[] = {
        {1e30f, 2147483648.0f},
        {-1e30f, -2147483648.0f},
        {std::numeric_limits<float>::infinity(), 2147483648.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {12.9f, 12.0f},
    };
    for (const auto& c : cases) {
        QXComponent* child = addComponent(root, "child");
        child->mAbsX = c.value;
        child->mAbsWidth = c.value;
        child->updatePositionImpl();
        child->updateSizeImpl();
        EXPECT_EQ(child->x, c.placed) << c.value;
        if (c.placed > 0.0f) {
            EXPECT_EQ(child->width, c.placed) << c.value;
        }
        root->removeChild(child, true);
    }
}

// A script or a layout file may hand a setter NaN or an infinity: what the
// component stores is finite at once (NaN as 0, an infinity saturated as the
// layout saturates it), and so is what its relatively sized child computes.
TEST_F(ComponentTest, SettersStoreNoNonFiniteNumber)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        std::function<void(QXComponent*, float)> set;
    } setters[] = {
        {"setters",
         [](QXComponent* c, float v) {
             c->setWidth(v);
             c->setHeight(v);
             c->setPositionX(v);
             c->setPositionY(v);
         }},
        {"relative",
         [](QXComponent* c, float v) {
             c->setRelSize(v, v);
             c->setRelPosition(v, v);
         }},
        {"tween",
         [](QXComponent* c, float v) {
             for (const char* prop : {"absX", "absY"}) {
                 QXTweenProp::Prop p;
                 p.name = prop;
                 c->setTweenProp(&p, v);
             }
         }},
        {"layout",
         [](QXComponent* c, float v) {
             const std::string n = std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf");
             QXXMLTree xml;
             xml.loadText("<component name=\"c\" x=\"" + n + "\" y=\"" + n + "\" width=\"" + n + "\" height=\"" + n +
                          "\" relx=\"" + n + "\" rely=\"" + n + "\" relwidth=\"" + n + "\" relheight=\"" + n + "\"/>");
             c->initWithXML(&xml);
         }},
    };
    for (const auto& setter : setters) {
        for (float value : {nan, inf, -inf}) {
            SCOPED_TRACE(std::string(setter.what) + " " + std::to_string(value));
            QXComponent* c = addComponent(root, "c");
            QXComponent* child = addComponent(c, "child");
            child->setRelSize(0.5f, 0.5f);
            child->setRelPosition(0.5f, 0.5f);
            setter.set(c, value);
            for (float stored : {c->width, c->height, c->x, c->y, c->mAbsWidth, c->mAbsHeight, c->mAbsX, c->mAbsY,
                                 c->mRelWidth, c->mRelHeight, c->mRelX, c->mRelY})
                EXPECT_TRUE(std::isfinite(stored)) << stored;
            frame();
            for (float stored : {c->width, c->height, child->width, child->height, child->x, child->y})
                EXPECT_TRUE(std::isfinite(stored)) << stored;
            root->removeChildren(true);
        }
    }
}

TEST_F(ComponentTest, ResizeIsAnnouncedOncePerRecomputation)
{
    QXComponent* c = addComponent(root, "c");
    c->addEventListener(QXEvent::RESIZE, QXFunction::fromFunction(&logEvent));
    c->setWidth(50);
    c->setWidth(60);
    frame();
    EXPECT_EQ(eventLog().size(), 1u);
    frame();
    EXPECT_EQ(eventLog().size(), 1u);
    c->updateSize();
    frame();
    EXPECT_EQ(eventLog().size(), 2u);
    // Setting the field alone marks nothing.
    c->mRelWidth = 0.5f;
    frame();
    EXPECT_EQ(eventLog().size(), 2u);
}

TEST_F(ComponentTest, DisposedComponentReleasesSkinAndTitle)
{
    QXComponent* c = addComponent(root, "c");
    c->setTitleText("t");
    c->addEventListener(QXObjEvent::OBJ_DISPOSE, QXFunction::fromFunction(&logEvent));
    QXWeakRef<QXTextField> title(c->getTitle());
    root->removeChild(c, true);
    uiStage()->advance();
    EXPECT_EQ(eventLog(), (std::vector<std::string>{"c:203"}));
    EXPECT_FALSE(title);
}

// A skin or title a script deletes while it also retained it outlives the
// let-go as an orphan, and may be drawn elsewhere; the grids and insets it
// pointed at are the component's and go with it, so the survivor must no
// longer read them.
TEST_F(ComponentTest, ASkinOrTitleKeptPastItsLetGoReadsNoRecordOfTheComponent)
{
    QXComponent* c = addComponent(root, "c");
    c->setWidth(40);
    c->setHeight(20);
    c->setBackground("ui/none.png");
    c->setSizeGrid("4,4,4,4");
    c->setSizeClips("2,2,0,0");
    c->setTitleArea("2,2,2,2");
    c->setTitleText("kept");
    QXImage* skin = c->getBackground();
    QXTextField* title = c->getTitle();
    ASSERT_NE(skin, nullptr);
    ASSERT_NE(title, nullptr);
    for (QXDisplayObject* piece : {static_cast<QXDisplayObject*>(skin), static_cast<QXDisplayObject*>(title)}) {
        piece->retain();
        root->addChild(piece, -1);
        ASSERT_TRUE(QXLifetime::letGo(piece));
    }
    EXPECT_EQ(skin->sizeGrid, nullptr);
    EXPECT_EQ(skin->clipGrid, nullptr);
    EXPECT_EQ(title->getInsets(), nullptr);
    root->removeChild(c, true);
    uiStage()->advance();
    frame();
    skin->release();
    title->release();
}

// The skin's cell grid and the title's area are records of the component;
// the skin's batch clips make a grid of its own and a title field keeps a
// copy of the area. Whatever order a script gives them in, each record has
// one owner: the component's delete frees its own once, the skin's batch
// clips taken back free only the skin's, and a title field the component
// let go of reads its own copy after the component's record went.
TEST_F(ComponentTest, SkinAndTitleNeverFreeOrKeepTheComponentsRecords)
{
    enum class Way { kBatchThenSizeClipsThenDelete, kBatchClipsTakenBackThenState, kTitleLetGoThenAreaFreed };
    for (Way way :
         {Way::kBatchThenSizeClipsThenDelete, Way::kBatchClipsTakenBackThenState, Way::kTitleLetGoThenAreaFreed}) {
        SCOPED_TRACE(static_cast<int>(way));
        QXComponent* c = addComponent(root, "c");
        c->setWidth(40);
        c->setHeight(20);
        c->setBackground("ui/none.png");
        QXImage* skin = c->getBackground();
        ASSERT_NE(skin, nullptr);
        QXPointVector points;
        points.push(1, 0);
        points.push(2, 0);
        QXWeakRef<QXComponent> alive(c);
        switch (way) {
        case Way::kBatchThenSizeClipsThenDelete:
            skin->setBatchClips(3, &points);
            EXPECT_TRUE(skin->ownsClipGrid());
            c->setSizeClips("3,3,0,0");
            EXPECT_FALSE(skin->ownsClipGrid());
            EXPECT_EQ(skin->clipGrid, c->getSizeClipsRecord());
            frame();
            break;
        case Way::kBatchClipsTakenBackThenState:
            skin->setBatchClips(3, &points);
            c->setSizeClips("3,3,0,0");
            skin->setBatchClips(0, nullptr);
            ASSERT_NE(c->getSizeClipsRecord(), nullptr) << "the component's grid stays the component's";
            c->setState(2);
            EXPECT_EQ(c->getSizeClipsRecord()->row, 2.0f);
            skin->setBatchClips(2, &points);
            EXPECT_TRUE(skin->ownsClipGrid());
            EXPECT_NE(skin->clipGrid, c->getSizeClipsRecord()) << "batch clips never write the lent grid";
            EXPECT_EQ(c->getSizeClipsRecord()->cols, 3.0f);
            frame();
            break;
        case Way::kTitleLetGoThenAreaFreed: {
            c->setTitleArea("3,3,3,3");
            c->setTitleText("kept");
            QXTextField* title = c->getTitle();
            ASSERT_NE(title, nullptr);
            // Let go of (disposed, to be freed at the end of the frame)
            // before the component frees its area.
            QXTextField* outer = QXTextField::createObj();
            c->setOuterTitle(outer, 1, 1);
            c->setTitleArea("");
            ASSERT_NE(title->getInsets(), nullptr) << "its own copy";
            EXPECT_EQ(title->getInsets()->left, 3.0f);
            EXPECT_EQ(title->getInnerWidth(), title->getAreaWidth() - 6.0f);
            c->setOuterTitle(nullptr);
            QXLifetime::free(outer);
            break;
        }
        }
        root->removeChild(c, true);
        uiStage()->advance();
        frame();
        EXPECT_FALSE(alive);
    }
}

}  // namespace
