// The worst-case sweep's texts shown by widgets: a text area given a long
// text in one script call, and rich text whose codes multiply what a link
// keeps, each measured by its peak of live bytes (the call and the frame
// that draws it) against its kind's total budget, at two sizes; and text
// areas selected whole one after another, against their session total.
#include <gtest/gtest.h>

#include <string>

#include "WorstCaseFiles.h"
#include "WorstCaseSweep.h"
#include "core/QXLifetime.h"
#include "tests/ui/UITestSupport.h"
#include "ui/QXRichTextField.h"
#include "ui/QXTextArea.h"
#include "ui/QXTextInput.h"

namespace {

using worstcase::repeat;

using worstcase::Input;
using worstcase::repeated;
using worstcase::scale;
using worstcase::sweep;

class WorstCaseText : public UITest {
protected:
    // Puts the widget under root, runs show, draws a frame, and takes the
    // widget down again (its dispose inside the measure: what it frees is
    // not what it held at the peak).
    template <class Widget>
    bool shown(const std::function<bool(Widget*)>& show)
    {
        Widget* widget = Widget::createObj();
        widget->setName("worst");
        widget->setWidth(300);
        widget->setHeight(200);
        widget->initWithEmpty();
        root->addChild(widget, -1);
        const bool done = show(widget);
        frame();
        root->removeChildren(true);
        uiStage()->advance();
        QXLifetime::flush();
        return done;
    }
};

}  // namespace

// A long text set in one call: every block a raster held until the call
// returned (6 MB of short lines took 2 GB).
TEST_F(WorstCaseText, TextAreaLongTexts)
{
    for (const bool code : {false, true}) {
        const auto load = [&](const std::string& text) {
            return shown<QXTextArea>([&](QXTextArea* area) {
                area->setUseSliceTitles(true);
                area->setUseLuaCode(code);
                // The script's own string, handed to the call.
                std::string source = text;
                {
                    QXLifetime::CallScope script;
                    area->setSliceTitles(source);
                }
                QXLifetime::flush();
                return !area->getSlices().empty();
            });
        };
        sweep(
            code ? "text area code lines" : "text area lines", 1 << 17,
            [](std::size_t bytes) {
                std::string text;
                for (std::size_t line = 0; text.size() < bytes; ++line)
                    text += "local v" + std::to_string(line) + " = 1\n";
                return text;
            },
            load);
    }
}

// Codes inside a link cut it into segments, each of which copied the link's
// source (a 100 KB source and 20,000 codes took 1.45 GB); a hover-coloured
// link cut into runs gave every run a text field and a raster (250,000 of
// them took 1.5 GB).
TEST_F(WorstCaseText, RichTextLinks)
{
    const auto load = [&](const std::string& text) {
        return shown<QXRichTextField>([&](QXRichTextField* field) {
            field->setTitleText(text);
            frame();
            return !field->getLinks().empty();
        });
    };
    sweep(
        "rich text link codes", 10000,
        [](std::size_t n) { return "#l" + std::string(n, 's') + "," + repeat("x#b", n / 10) + "x#L"; }, load);
    sweep(
        "rich text coloured runs", 6000, [](std::size_t n) { return "#lcFF0000:s," + repeat("x#bx#B", n / 2) + "#L"; },
        load);
}

// Select-all in text areas one after another, as a player selects a page
// and then the next: the highlight images are one pool for every input,
// kept for the program's life, so each selection must highlight the lines
// shown, not one image a selected line (select-all in 1 MB of line ends held
// 861 MB). Texts of line ends alone, the most lines a byte can make. The
// units: the bytes of all the texts.
TEST_F(WorstCaseText, TextAreasSelectedWhole)
{
    const std::size_t textBytes = std::size_t(4) << 10 << (scale() > 1 ? 3 : 0);
    const auto load = [&](const std::string& text) {
        const std::size_t count = std::stoul(text);
        std::vector<QXTextArea*> areas;
        for (std::size_t i = 0; i < count; ++i) {
            QXTextArea* area = QXTextArea::createObj();
            area->setName("selected");
            area->setWidth(300);
            area->setHeight(560);
            area->initWithEmpty();
            root->addChild(area, -1);
            area->setUseSliceTitles(true);
            std::string source((i + 1) * textBytes, '\n');
            area->setSliceTitles(source);
            areas.push_back(area);
        }
        frame();
        bool selected = true;
        for (QXTextArea* area : areas) {
            area->setTextInput(0);
            area->setSelectIndex(0, -1);
            frame();
            selected = selected && QXTextInput::getSelectCount() > 0;
        }
        QXTextInput::releaseTextInput();
        root->removeChildren(true);
        uiStage()->advance();
        QXLifetime::flush();
        return selected;
    };
    EXPECT_TRUE(repeated(
                    "text areas selected whole", 8,
                    [&](std::size_t count) {
                        return Input{std::to_string(count), double(count * (count + 1) / 2 * textBytes)};
                    },
                    load)
                    .loaded);
}
