// Layout XML: reading, writing, the factory's type names, QXLayout's load
// through the asset queue, dragging, and the nesting limit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UITestSupport.h"
#include "assets/QXAssets.h"
#include "core/QXFunction.h"
#include "core/QXObjEvent.h"
#include "core/QXXMLTree.h"
#include "display/QXDisplayContainer.h"
#include "ui/QXCheckBox.h"
#include "ui/QXCombo.h"
#include "ui/QXLayout.h"
#include "ui/QXList.h"
#include "ui/QXListItem.h"
#include "ui/QXProgress.h"
#include "ui/QXScroll.h"
#include "ui/QXTab.h"
#include "ui/QXTextArea.h"
#include "ui/QXTextField.h"
#include "ui/QXUIManager.h"
#include "ui/QXView.h"
#include "ui/QXWidgetFactory.h"

namespace {

// Every base key, a check box with its group, nesting, and an unnamed child
// (not written back).
const char* const kPanel =
    "<component name=\"panel\" type=\"component\" relx=\"0\" rely=\"0\" x=\"20\" y=\"30\" relwidth=\"0\" "
    "relheight=\"0\" width=\"200\" height=\"120\" skinNormal=\"\" skinHover=\"\" skinPressed=\"\" "
    "sizeGrid=\"4,4,4,4\" sizeClips=\"\" contentArea=\"2,3,4,5\" framerate=\"0\" text=\"\xE6\xA0\x87\xE9\xA2\x98 "
    "Title\" textfont=\"\" textcolor=\"16711680\" textshadow=\"0\" textinput=\"0\" textalign=\"8\" textarea=\"\">"
    "<component name=\"ok\" type=\"checkbox\" relx=\"0.5\" rely=\"0\" x=\"-30\" y=\"80\" relwidth=\"0\" "
    "relheight=\"0\" width=\"60\" height=\"24\" skinNormal=\"\" skinHover=\"\" skinPressed=\"\" sizeGrid=\"\" "
    "sizeClips=\"\" contentArea=\"\" framerate=\"0\" text=\"OK\" textfont=\"\" textcolor=\"255\" "
    "textshadow=\"0\" textinput=\"0\" textalign=\"8\" textarea=\"\" groupID=\"2\"/>"
    "</component>";

class LayoutTest : public UITest {
protected:
    void TearDown() override
    {
        for (auto& entry : QXAssets::instance->XMLs)
            delete entry.second;
        QXAssets::instance->XMLs.clear();
        UITest::TearDown();
    }
    // A document held by the asset queue as loaded from url.
    void cache(const std::string& url, const std::string& text)
    {
        auto* xml = new QXXMLTree();
        xml->loadText(text);
        QXAssets::instance->XMLs[url] = xml;
    }
};

TEST_F(LayoutTest, ReadWriteRoundTrip)
{
    QXXMLTree source;
    source.loadText(kPanel);
    QXComponent* panel = QXComponent::createObj();
    root->addChild(panel, -1);
    panel->initWithXML(&source);

    EXPECT_EQ(panel->name, "panel");
    EXPECT_EQ(panel->x, 20.0f);
    EXPECT_EQ(panel->getWidth(), 200.0f);
    EXPECT_EQ(panel->getTitleColor(), 0xFF0000u);
    // The UTF-8 of the file is kept in the code page.
    EXPECT_EQ(panel->getTitleText(), "\xB1\xEA\xCC\xE2 Title");
    auto* ok = dynamic_cast<QXCheckBox*>(panel->findComponent("ok"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->getGroupID(), 2);
    EXPECT_FALSE(ok->isSelected());
    frame();
    EXPECT_EQ(ok->x, 70.0f);

    // An unnamed child is not written.
    panel->addChild(QXComponent::createObj(), -1);
    QXXMLTree saved;
    saved.init("component");
    panel->saveXML(&saved);
    EXPECT_EQ(saved.saveText(), source.saveText());

    // A copy keeps the unnamed child.
    QXComponent* copy = panel->clone(root);
    EXPECT_EQ(copy->numChildren(), 2);
    EXPECT_EQ(QXWidgetFactory::getComponentTypeName(copy->getChildAt(0)), "checkbox");
}

TEST_F(LayoutTest, FactoryNames)
{
    std::unique_ptr<QXLayout> layout(QXLayout::createObj());
    std::unique_ptr<QXTextField> field(QXTextField::createObj());
    EXPECT_EQ(QXWidgetFactory::getComponentTypeName(layout.get()), "component");
    EXPECT_EQ(QXWidgetFactory::getComponentTypeName(field.get()), "");
    EXPECT_EQ(QXWidgetFactory::createComponentByType("no such widget"), nullptr);
    QXComponent* box = QXWidgetFactory::createComponentByType("checkbox");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTypeOf(&QXCheckBox::sType));
    root->addChild(box, -1);
    // A missing text still makes a title, black and empty.
    QXXMLTree bare;
    bare.loadText("<component name=\"b\"/>");
    box->initWithXML(&bare);
    ASSERT_NE(box->getTitle(), nullptr);
    EXPECT_EQ(box->getTitleColor(), 0u);
    EXPECT_EQ(box->getTitle()->getText(), "");
}

TEST_F(LayoutTest, CachedLayoutIsBuiltBeforeSetLayoutReturns)
{
    cache("ui/panel.xml", kPanel);
    QXLayout* layout = QXLayout::createObj();
    root->addChild(layout, -1);
    layout->addEventListener(QXObjEvent::OBJ_INITED, QXFunction::fromFunction(&logEvent));
    layout->setLayout("ui/panel.xml");
    EXPECT_TRUE(layout->isInited());
    EXPECT_EQ(eventLog(), (std::vector<std::string>{"panel:204"}));
    EXPECT_NE(layout->findComponent("ok"), nullptr);
    // The same URL again loads nothing.
    layout->setLayout("ui/panel.xml");
    EXPECT_EQ(eventLog().size(), 1u);
    EXPECT_EQ(layout->numChildren(), 1);

    // A URL not loaded yet is pending until "" withdraws it.
    QXLayout* waiting = QXLayout::createObj();
    root->addChild(waiting, -1);
    waiting->setLayout("ui/never.xml");
    EXPECT_EQ(waiting->getPendingUrl(), "ui/never.xml");
    waiting->setLayout("");
    EXPECT_EQ(waiting->getPendingUrl(), "");
    EXPECT_FALSE(waiting->isInited());
}

TEST_F(LayoutTest, SavedLayoutReadsBackAsAComponent)
{
    cache("ui/panel.xml", kPanel);
    QXLayout* layout = QXLayout::createObj();
    root->addChild(layout, -1);
    layout->setLayout("ui/panel.xml");
    QXXMLTree saved;
    saved.init("component");
    layout->saveXML(&saved);
    EXPECT_EQ(saved.get("type"), "component");
}

TEST_F(LayoutTest, MovableLayoutStaysInsideItsParent)
{
    QXComponent* parent = QXComponent::createObj();
    root->addChild(parent, -1);
    parent->setWidth(300);
    parent->setHeight(300);
    QXLayout* layout = QXLayout::createObj();
    parent->addChild(layout, -1);
    layout->setMovable(true);
    layout->mRelX = 0.0f;
    layout->mRelY = 0.0f;
    layout->setWidth(400);
    layout->setHeight(50);
    layout->setPositionX(0);
    layout->setPositionY(0);
    frame();
    mouse(QXMouseEvent::MOUSE_DOWN, 10, 10);
    EXPECT_TRUE(layout->isDragging());
    mouse(QXMouseEvent::MOUSE_MOVE, 60, 40);
    EXPECT_EQ(layout->x, 0.0f);
    EXPECT_EQ(layout->y, 30.0f);
    mouse(QXMouseEvent::MOUSE_UP, 60, 40);
    EXPECT_FALSE(layout->isDragging());

    // A narrow one follows the pointer, from a press on its "moverect".
    layout->setWidth(100);
    QXComponent* grip = QXComponent::createObj();
    grip->setName("moverect");
    grip->setWidth(20);
    grip->setHeight(20);
    layout->addChild(grip, -1);
    frame();
    mouse(QXMouseEvent::MOUSE_DOWN, 5, 35);
    EXPECT_TRUE(layout->isDragging());
    mouse(QXMouseEvent::MOUSE_MOVE, 55, 45);
    EXPECT_EQ(layout->x, 50.0f);
    EXPECT_EQ(layout->y, 40.0f);
    mouse(QXMouseEvent::MOUSE_MOVE, 500, 45);
    EXPECT_EQ(layout->x, 200.0f);
    mouse(QXMouseEvent::MOUSE_UP, 500, 45);
}

// A layout named "moverect" (its file's root element, or setName) is a grip
// of the layout around it: a press on it goes one layout up, never back to
// itself, and a chain of such grips ends at the first layout that is not
// one; with none around, the press does nothing.
TEST_F(LayoutTest, ALayoutNamedMoverectHandsThePressToTheLayoutAroundIt)
{
    const struct {
        const char* what;
        int grips;   // layouts named "moverect", nested
        bool outer;  // inside a movable layout of another name
    } cases[] = {
        {"a grip alone", 1, false},
        {"a grip in a layout", 1, true},
        {"a grip in a grip in a layout", 2, true},
        {"two grips alone", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QXComponent* area = QXComponent::createObj();
        root->addChild(area, -1);
        area->setWidth(300);
        area->setHeight(300);
        auto place = [](QXLayout* layout, float size) {
            layout->setMovable(true);
            layout->setRelPosition(0.0f, 0.0f);
            layout->setPositionX(0);
            layout->setPositionY(0);
            layout->setWidth(size);
            layout->setHeight(size);
        };
        QXLayout* outer = nullptr;
        QXDisplayContainer* holder = area;
        if (c.outer) {
            outer = QXLayout::createObj();
            place(outer, 100);
            holder->addChild(outer, -1);
            holder = outer;
        }
        std::vector<QXLayout*> grips;
        for (int i = 0; i < c.grips; ++i) {
            QXLayout* grip = QXLayout::createObj();
            grip->setName("moverect");
            place(grip, 40);
            holder->addChild(grip, -1);
            holder = grip;
            grips.push_back(grip);
        }
        frame();
        mouse(QXMouseEvent::MOUSE_DOWN, 10, 10);
        mouse(QXMouseEvent::MOUSE_MOVE, 60, 30);
        for (QXLayout* grip : grips) {
            EXPECT_FALSE(grip->isPressed());
            EXPECT_FALSE(grip->isDragging());
            EXPECT_EQ(grip->x, 0.0f);
        }
        if (outer) {
            EXPECT_TRUE(outer->isDragging());
            EXPECT_EQ(outer->x, 50.0f);
            EXPECT_EQ(outer->y, 20.0f);
        }
        mouse(QXMouseEvent::MOUSE_UP, 60, 30);
        if (outer) {
            EXPECT_FALSE(outer->isDragging());
        }
        root->removeChildren(true);
        uiStage()->advance();
    }
}

TEST_F(LayoutTest, NestingIsCutAtTheDepthLimit)
{
    // Deeper than the limit, as a file from the network may be.
    std::string text;
    const int depth = QXComponent::kMaxLayoutDepth * 4;
    for (int i = 0; i < depth; ++i)
        text += "<component name=\"n\" type=\"component\">";
    for (int i = 0; i < depth; ++i)
        text += "</component>";
    QXXMLTree xml;
    xml.loadText(text);
    QXComponent* top = QXComponent::createObj();
    root->addChild(top, -1);
    top->initWithXML(&xml);
    int levels = 0;
    for (QXDisplayContainer* at = top; at->numChildren() > 0; ++levels)
        at = dynamic_cast<QXDisplayContainer*>(at->getChildAt(0));
    EXPECT_EQ(levels, QXComponent::kMaxLayoutDepth);
    // The copy is cut the same way, and the tree draws.
    QXComponent* copy = top->clone(root);
    levels = 0;
    for (QXDisplayContainer* at = copy; at->numChildren() > 0; ++levels)
        at = dynamic_cast<QXDisplayContainer*>(at->getChildAt(0));
    EXPECT_LE(levels, QXComponent::kMaxLayoutDepth);
    frame();
}

// Where the display tree is as deep as it may be, the builders still make
// their widgets and parts: each one the tree refuses is freed (the live
// counts come back), the builder answers false, a layout stays uninited
// without OBJ_INITED, and a clone answers null and keeps nothing.
TEST_F(LayoutTest, WhatTheDisplayTreeRefusesIsFreedAndTheBuilderFails)
{
    const QXObject::Type* kinds[] = {
        &QXComponent::sType, &QXLayout::sType,   &QXCheckBox::sType, &QXCombo::sType,
        &QXListItem::sType,  &QXProgress::sType, &QXScroll::sType,   &QXView::sType,
        &QXList::sType,      &QXTab::sType,      &QXTextArea::sType, &QXTextField::sType,
    };
    auto live = [&kinds]() {
        int total = 0;
        for (const QXObject::Type* kind : kinds)
            total += kind->liveCount;
        return total;
    };
    const int before = live();
    // A chain of sprites down to the last level that takes a child with a
    // child of its own (holder), and the level below it (edge), which
    // takes leaves only... and holds the widgets whose parts it refuses.
    QXDisplayContainer* at = root;
    int levels = 2;
    while (levels < QXDisplayContainer::kMostLevels - 2) {
        auto* next = new QXSprite();
        ASSERT_GE(at->addChild(next, -1), 0);
        at = next;
        ++levels;
    }
    QXDisplayContainer* holder = at;
    auto* edge = new QXSprite();
    ASSERT_GE(holder->addChild(edge, -1), 0);

    // A layout read: its component child fits, that child's own child not.
    cache("ui/deep.xml",
          "<component name=\"top\"><component name=\"a\" type=\"listitem\">"
          "<component name=\"b\" type=\"checkbox\"/></component></component>");
    QXLayout* layout = QXLayout::createObj();
    ASSERT_GE(holder->addChild(layout, -1), 0);
    static int inited;
    inited = 0;
    layout->addEventListener(QXObjEvent::OBJ_INITED, QXFunction::fromFunction([](void*) { ++inited; }));
    uiStage()->advance();
    layout->setLayout("ui/deep.xml");
    EXPECT_FALSE(layout->isInited());
    EXPECT_EQ(inited, 0);
    ASSERT_NE(layout->findComponent("a"), nullptr);
    EXPECT_EQ(layout->findComponent("a")->numChildren(), 0);

    // A clone whose copies would pass the bound.
    QXComponent* source = QXComponent::createObj();
    QXComponent* child = QXComponent::createObj();
    child->addChild(QXComponent::createObj(), -1);
    source->addChild(child, -1);
    root->addChild(source, -1);
    EXPECT_EQ(source->clone(holder), nullptr);
    EXPECT_EQ(source->clone(edge), nullptr);
    EXPECT_NE(source->clone(root), nullptr);

    // Widgets whose parts the level below the edge refuses.
    QXComponent* made[] = {QXView::createObj(),     QXList::createObj(),    QXCombo::createObj(),
                           QXListItem::createObj(), QXTab::createObj(),     QXScroll::createObj(),
                           QXProgress::createObj(), QXTextArea::createObj()};
    for (QXComponent* widget : made) {
        SCOPED_TRACE(QXWidgetFactory::getComponentTypeName(widget));
        ASSERT_GE(edge->addChild(widget, -1), 0);
        EXPECT_FALSE(widget->initWithEmpty());
        EXPECT_EQ(widget->numChildren(), 0);
    }
    frame();
    root->removeChildren(true);
    uiStage()->advance();
    EXPECT_EQ(live(), before);
}

}  // namespace
