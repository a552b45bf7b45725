// The multi-line area: line blocks built whole and updated in place, code
// mode's keys, recorded deletions, line-wise caret moves and drag scrolling.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>

#include "TextInputTestSupport.h"
#include "core/QXLifetime.h"
#include "core/QXScheduler.h"
#include "core/QXUIEvent.h"
#include "core/QXXMLTree.h"
#include "display/QXImage.h"
#include "tests/support/CostAtScale.h"
#include "tests/support/PeakLiveBytes.h"
#include "ui/QXScroll.h"
#include "ui/QXTextArea.h"
#include "ui/QXTextField.h"
#include "ui/QXTextIndex.h"
#include "win32/AnsiText.h"

namespace {

constexpr int kUp = 200;
constexpr int kDown = 208;
constexpr int kLeftArrow = 203;
constexpr int kRightArrow = 205;

std::string numberedLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
    return text;
}

// The lines the area shows, block after block.
std::vector<std::string> shownLines(const QXTextArea* area)
{
    std::vector<std::string> lines;
    for (const std::string& block : area->shownBlocks()) {
        std::stringstream stream(block);
        std::string line;
        while (std::getline(stream, line))
            lines.push_back(line);
        if (block.empty() || block.back() == '\n')
            lines.emplace_back();
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Every block starts where the lines of the blocks before it end.
void expectContiguous(const QXTextArea* area)
{
    std::vector<std::string> blocks = area->shownBlocks();
    int line = static_cast<int>(std::count(blocks[0].begin(), blocks[0].end(), '\n')) + 1;
    for (std::size_t i = 0; i < area->getSlices().size(); ++i) {
        EXPECT_EQ(area->getSlices()[i].firstLine, line) << "block " << i + 1;
        line += static_cast<int>(std::count(blocks[i + 1].begin(), blocks[i + 1].end(), '\n')) + 1;
    }
}

int lastKeyCode = 0;
bool lastCtrl = false;
std::string lastCharText;

void keepKeyEvent(void* arg)
{
    auto* event = static_cast<QXKeyboardEvent*>(arg);
    lastKeyCode = event->keyCode;
    lastCtrl = event->ctrlKey;
    lastCharText = event->charText ? event->charText : "";
}

// A listener that deletes one component the first time it runs.
QXComponent* gDoomed = nullptr;

void deleteDoomed(void*)
{
    QXComponent* doomed = gDoomed;
    gDoomed = nullptr;
    if (!doomed)
        return;
    doomed->dispose();
    delete doomed;
}

class TextArea : public TextInputTest {
protected:
    QXTextArea* area(bool slices = false)
    {
        QXTextArea* made = addInput<QXTextArea>("area", 10, 10, 300, 200);
        made->setUseSliceTitles(slices);
        made->addEventListener(QXKeyboardEvent::KEY_CODE, QXFunction::fromFunction(&keepKeyEvent));
        return made;
    }
};

TEST_F(TextArea, FullRebuildSplitsIntoBlocksOfFortyLines)
{
    QXTextArea* text = area(true);
    std::string source = numberedLines(100);
    text->setSliceTitles(source);
    ASSERT_EQ(text->getSlices().size(), 2u);
    EXPECT_EQ(text->getSlices()[0].firstLine, 40);
    EXPECT_EQ(text->getSlices()[1].firstLine, 80);
    EXPECT_EQ(text->shownBlocks()[0], numberedLines(40));
    EXPECT_EQ(lastKeyCode, 100);
    EXPECT_TRUE(lastCtrl);
    EXPECT_EQ(lastCharText, "");
    expectContiguous(text);

    // Fifteen lines at line 10: no block may span more than fifty.
    std::string edited = source;
    std::size_t at = edited.find("line 10");
    edited.insert(at, numberedLines(15) + "\n");
    text->setSliceTitles(edited, 10, 0, 15);
    EXPECT_EQ(lastKeyCode, 115);
    EXPECT_FALSE(lastCtrl);
    EXPECT_EQ(lastCharText.substr(lastCharText.find('\t')), "\t" + std::to_string(at) + "\t10\t0\t15");
    std::vector<std::string> blocks = text->shownBlocks();
    for (std::size_t i = 0; i < blocks.size(); ++i)
        EXPECT_LE(std::count(blocks[i].begin(), blocks[i].end(), '\n') + 1, QXTextArea::kMaxBlockLines) << i;
    expectContiguous(text);
}

TEST_F(TextArea, LineCountOfTheRebuildEvent)
{
    QXTextArea* text = area(true);
    // A text without a newline is reported as two lines.
    const std::pair<std::string, int> cases[] = {{"abc", 2}, {"a\nb", 2}, {"", 2}, {"a\n\n", 3}, {"a\nb\nc", 3}};
    for (const auto& c : cases) {
        std::string source = c.first;
        text->setSliceTitles(source);
        EXPECT_EQ(lastKeyCode, c.second) << c.first;
    }
}

TEST_F(TextArea, RebuildNormalisesTabsAndCarriageReturns)
{
    QXTextArea* text = area(true);
    std::string source = "a\tb\r\nc";
    text->setSliceTitles(source);
    EXPECT_EQ(source, "a    b\nc");
    EXPECT_EQ(text->getTitleText(), "a    b\nc");
}

// Edits that take lines where a block begins: the block starts at the edited
// line from then on (the same field), or goes when no block follows it.
TEST_F(TextArea, BlocksBegunInsideRemovedLinesStartAtTheEditedLine)
{
    struct Case {
        int line;
        int removed;
        int inserted;
        std::vector<int> firstLines;
        bool keepsSecondField;
    };
    // 130 lines: blocks at 0, 40, 80 and 120.
    const Case cases[] = {
        {35, 10, 0, {35, 70, 110}, true},
        {35, 10, 3, {35, 73, 113}, true},
        {38, 3, 5, {42, 82, 122}, true},
        {100, 25, 0, {40, 80}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        QXTextArea* text = area(true);
        std::string source = numberedLines(130);
        text->setSliceTitles(source);
        const QXTextField* second = text->getSlices()[0].field.get();
        // From the end of line c.line through c.removed newlines, replaced by
        // c.inserted new lines.
        std::size_t from = 0;
        for (int n = 0; n <= c.line; ++n)
            from = source.find('\n', from) + (n < c.line ? 1 : 0);
        std::size_t to = from;
        for (int n = 0; n < c.removed; ++n)
            to = source.find('\n', to + 1);
        std::string added;
        for (int n = 0; n < c.inserted; ++n)
            added += "\nnew " + std::to_string(n);
        source.replace(from, to - from, added);
        text->setSliceTitles(source, c.line, c.removed, c.inserted);
        std::vector<int> firstLines;
        for (const QXTextSlice& slice : text->getSlices())
            firstLines.push_back(slice.firstLine);
        EXPECT_EQ(firstLines, c.firstLines);
        EXPECT_EQ(text->getSlices()[0].field.get() == second, c.keepsSecondField);
        expectContiguous(text);
        QXTextArea* rebuilt = area(true);
        std::string copy = source;
        rebuilt->setSliceTitles(copy);
        EXPECT_EQ(shownLines(text), shownLines(rebuilt));
        root->removeChild(rebuilt, true);
        root->removeChild(text, true);
    }
}

// Random edits shown incrementally show the same lines as a rebuild, and no
// block grows past the most lines a block may hold.
TEST_F(TextArea, IncrementalUpdatesMatchAFullRebuild)
{
    QXTextArea* text = area(true);
    std::mt19937 random(22);
    std::string source = numberedLines(130);
    text->setSliceTitles(source);
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE(step);
        const int lines = QXTextArea::countLines(source);
        const int line = std::uniform_int_distribution<int>(0, lines - 1)(random);
        std::size_t start = 0;
        for (int n = 0; n < line; ++n)
            start = source.find('\n', start) + 1;
        int removed = 0;
        int inserted = 0;
        const int kind = std::uniform_int_distribution<int>(0, 3)(random);
        if (kind == 3 && line + 1 < lines) {
            // From inside the line, across up to 60 newlines, replaced by
            // text of its own lines: lines go and come in one edit.
            removed = std::uniform_int_distribution<int>(1, std::min(60, lines - line - 1))(random);
            const std::string added = "x\n" + numberedLines(std::uniform_int_distribution<int>(0, 70)(random)) + "\ny";
            inserted = static_cast<int>(std::count(added.begin(), added.end(), '\n'));
            const std::size_t from = start + 2;
            std::size_t to = source.find('\n', start);
            for (int n = 1; n < removed; ++n)
                to = source.find('\n', to + 1);
            to += 3;
            source.replace(from, std::min(to, source.size()) - from, added);
        } else if (kind == 0 && line + 1 < lines) {
            // The next lines, up to 60, go with their newlines.
            removed = std::uniform_int_distribution<int>(1, std::min(60, lines - line - 1))(random);
            const std::size_t lineEnd = source.find('\n', start);
            std::size_t cut = lineEnd;
            for (int n = 0; n < removed && cut != std::string::npos; ++n)
                cut = source.find('\n', cut + 1);
            source.erase(lineEnd, (cut == std::string::npos ? source.size() : cut) - lineEnd);
        } else {
            inserted = std::uniform_int_distribution<int>(1, 70)(random);
            source.insert(start, numberedLines(inserted) + "\n");
        }
        text->setSliceTitles(source, line, removed, inserted);
        std::vector<std::string> incremental = shownLines(text);
        expectContiguous(text);
        for (const std::string& block : text->shownBlocks())
            ASSERT_LE(std::count(block.begin(), block.end(), '\n') + 1, QXTextArea::kMaxBlockLines);
        QXTextArea* rebuilt = area(true);
        std::string copy = source;
        rebuilt->setSliceTitles(copy);
        ASSERT_EQ(incremental, shownLines(rebuilt)) << "step " << step;
        root->removeChild(rebuilt, true);
    }
}

// A paste of many lines into a sliced area, told as an edit: its cost is the
// blocks it makes, the same a line at n and at 4n lines (each new block was
// put in place with a shift of every later block and a walk of the others).
TEST_F(TextArea, AnEditOfManyLinesCostsTheSameALine)
{
    auto perLine = [this](int pasted) {
        QXTextArea* text = area(true);
        std::string source = numberedLines(100);
        text->setSliceTitles(source);
        const std::string added(static_cast<std::size_t>(pasted), '\n');
        source.insert(0, added);
        const double started = costatscale::threadSeconds();
        text->setSliceTitles(source, 0, 0, pasted);
        const double took = costatscale::threadSeconds() - started;
        expectContiguous(text);
        EXPECT_EQ(static_cast<int>(text->getSlices().size()), (pasted + 100) / QXTextArea::kBlockLines);
        root->removeChild(text, true);
        return took / pasted;
    };
    // Both as the time of 4n lines, so that the noise floor is that of the
    // whole edit.
    constexpr int kLines = 60000;
    costatscale::Costs costs{"an edit of 4n lines", 1e30, 1e30};
    for (int run = 0; run < 2; ++run) {
        costs.small = std::min(costs.small, 4 * kLines * perLine(kLines));
        costs.large = std::min(costs.large, 4 * kLines * perLine(4 * kLines));
    }
    std::printf("%s\n", costs.text().c_str());
    EXPECT_TRUE(costs.flat()) << costs.text();
}

TEST_F(TextArea, CodeModeEnterCopiesTheIndentation)
{
    QXTextArea* text = area();
    text->setUseLuaCode(true);
    text->setTextInput(0);
    type("if x then\r");
    EXPECT_EQ(text->getTitleText(), "if x then\n") << "no indentation is copied from the first line";
    type("    a()\r");
    EXPECT_EQ(text->getTitleText(), "if x then\n    a()\n    ");
    text->setSkipReturn(true);
    type("\r");
    EXPECT_FALSE(text->isSkipReturn());
    EXPECT_EQ(text->getTitleText(), "if x then\n    a()\n    ");
    type("\t");
    EXPECT_EQ(text->getTitleText(), "if x then\n    a()\n        ");
}

// Enter is rewritten to the newline it inserts: a KEY_CODE listener of the
// same key after the area's reads 10, in both modes.
TEST_F(TextArea, EnterReachesLaterListenersAsANewline)
{
    static std::string seen;
    seen.clear();
    for (bool code : {false, true}) {
        QXTextArea* text = area();
        text->setUseLuaCode(code);
        text->setTextInput(0);
        const QXFunction later = QXFunction::fromFunction([](void* arg) {
            const char* typed = static_cast<QXKeyboardEvent*>(arg)->charText;
            seen += typed ? std::to_string(static_cast<int>(typed[0])) + " " : "nil ";
        });
        processor->addEventListener(QXKeyboardEvent::KEY_CODE, later);
        uiStage()->advance();
        type("a\rb");
        EXPECT_EQ(text->getTitleText(), "a\nb");
        processor->removeEventListener(QXKeyboardEvent::KEY_CODE, later);
        uiStage()->advance();
        root->removeChild(text, true);
    }
    EXPECT_EQ(seen, "97 10 98 97 10 98 ");
}

// A long text keeps rasters only for the blocks near the lines shown: the
// others keep their text and their measured size (the bars still span the
// whole text) and are rasterised again when a scroll brings them near.
TEST_F(TextArea, OnlyBlocksNearTheShownLinesKeepARaster)
{
    QXTextArea* text = area(true);
    std::string source = numberedLines(4000);
    text->setSliceTitles(source);
    frame();
    const std::vector<QXTextSlice>& slices = text->getSlices();
    ASSERT_EQ(slices.size(), 99u);
    // The blocks whose lines lie within reach of [first, last].
    auto expectRastersNear = [&](int first, int last) {
        const int reach = QXTextArea::kRasterBlocksAround * QXTextArea::kBlockLines;
        int kept = 0;
        for (std::size_t i = 0; i < slices.size(); ++i) {
            QXTextField* block = slices[i].field.get();
            ASSERT_NE(block, nullptr);
            const int begin = slices[i].firstLine;
            const int end = begin + QXTextArea::kBlockLines;
            const bool near = end > first - reach && begin <= last + reach;
            EXPECT_EQ(block->getTexture() != nullptr, near) << "block at line " << begin;
            EXPECT_EQ(block->isRasterDropped(), !near) << "block at line " << begin;
            // A block let go of keeps the size its raster measured.
            EXPECT_GT(block->getRasterHeight(), 0) << "block at line " << begin;
            kept += near ? 1 : 0;
        }
        EXPECT_LE(kept, 2 * QXTextArea::kRasterBlocksAround + 3);
    };
    // The lines the text rectangle shows, as the title stands.
    QXTextField* title = text->getTitle();
    const float line = static_cast<float>(title->getTextFormat().size + 2);
    auto shown = [&]() {
        const QXRectangle& rect = text->getTextRectangle();
        return std::make_pair(static_cast<int>(std::floor((rect.y - title->offsetY) / line)),
                              static_cast<int>(std::ceil((rect.y + rect.height - title->offsetY) / line)));
    };
    EXPECT_EQ(shown().first, 0);
    expectRastersNear(shown().first, shown().second);
    const float height = text->getTextHeight();
    EXPECT_GT(height, 3999.0f * line);

    // The middle: the blocks there are made again, the first ones let go.
    text->getVScroll()->setPercent(0.5f);
    frame();
    EXPECT_GT(shown().first, 1800);
    expectRastersNear(shown().first, shown().second);
    EXPECT_EQ(text->getTextHeight(), height);
    // A block made again is the one it was.
    for (const QXTextSlice& slice : slices) {
        QXTextField* block = slice.field.get();
        const int keptWidth = block->getRasterWidth();
        const int keptHeight = block->getRasterHeight();
        block->prepareRender();
        EXPECT_EQ(block->getRasterWidth(), keptWidth);
        EXPECT_EQ(block->getRasterHeight(), keptHeight);
        EXPECT_EQ(block->getHeight(), static_cast<float>(keptHeight));
    }
}

TEST_F(TextArea, FullWidthPunctuationBecomesAscii)
{
    QXTextArea* text = area();
    text->setUseLuaCode(true);
    text->setUseHalfWidth(true);
    text->setTextInput(0);
    type(
        "\xA3\xA8"
        "a\xA3\xA9");
    EXPECT_EQ(text->getTitleText(), "(a)");
    type("\xA1\xAD\xA1\xAD");
    EXPECT_EQ(text->getTitleText(), "(a)^");
    type(
        "\xA1\xAA\xA1\xAA"
        "\xC4\xE3");
    EXPECT_EQ(text->getTitleText(), "(a)^_\xC4\xE3") << "text outside the table is kept";
    text->setUseHalfWidth(false);
    type("\xA3\xA8");
    EXPECT_EQ(text->getTitleText(), "(a)^_\xC4\xE3\xA3\xA8");
}

TEST_F(TextArea, BackspaceIsRecorded)
{
    QXTextArea* text = area(true);
    text->setUseRecords(true);
    text->setTextInput(0);
    type("ab\ncd");
    type("\b\b\b");
    EXPECT_EQ(text->getTitleText(), "ab");
    ctrl('z');
    EXPECT_EQ(text->getTitleText(), "ab\n");
    ctrl('z');
    ctrl('z');
    EXPECT_EQ(text->getTitleText(), "ab\ncd");
    EXPECT_EQ(shownLines(text), (std::vector<std::string>{"ab", "cd"}));
}

TEST_F(TextArea, UpAndDownKeepTheColumn)
{
    QXTextArea* text = area();
    text->setTextInput(0);
    type("abcdef\nab\nabcdef");
    key(kUp);
    EXPECT_EQ(QXTextField::sSelectIndex, 9) << "the end of the shorter line";
    key(kUp);
    EXPECT_EQ(QXTextField::sSelectIndex, 2);
    key(kUp);
    EXPECT_EQ(QXTextField::sSelectIndex, 2) << "the first line keeps the caret";
    text->setSelectIndex(0, 3);
    key(kDown);
    EXPECT_EQ(QXTextField::sSelectIndex, 7 + 0) << "from the anchor";
    EXPECT_EQ(QXTextField::sSelectIndexEnd, QXTextField::sSelectIndex);
    text->setShieldUpDown(true);
    key(kDown);
    EXPECT_EQ(QXTextField::sSelectIndex, 7);
}

// A second byte below 0x80 (這 DF 40, 說 D5 66, 乗 81 5C) stays with its lead
// byte: the arrows and Backspace step over the whole character.
TEST_F(TextArea, SecondBytesBelow0x80StayWithTheirLeadByte)
{
    const std::string zhe = "\xDF\x40", shuo = "\xD5\x66", cheng = "\x81\x5C";
    QXTextArea* text = area();
    text->setTextInput(0);
    type("a" + zhe + shuo + "\nb" + cheng + cheng);
    EXPECT_EQ(text->getTitleText(), "a" + zhe + shuo + "\nb" + cheng + cheng);
    type("\b");
    EXPECT_EQ(text->getTitleText(), "a" + zhe + shuo + "\nb" + cheng);
    const int lefts[] = {7, 6, 5, 3, 1, 0};
    for (int at : lefts) {
        key(kLeftArrow);
        EXPECT_EQ(QXTextField::sSelectIndex, at);
    }
    const int rights[] = {1, 3, 5};
    for (int at : rights) {
        key(kRightArrow);
        EXPECT_EQ(QXTextField::sSelectIndex, at);
    }
    type("\b");
    EXPECT_EQ(text->getTitleText(), "a" + zhe + "\nb" + cheng);
}

TEST_F(TextArea, SelectionHighlightHasOneImagePerLine)
{
    QXTextArea* text = area();
    text->setTextInput(0);
    type("abc\nde\nfgh");
    text->setSelectIndex(1, 8);
    EXPECT_EQ(QXTextInput::getSelectCount(), 3);
    EXPECT_EQ(QXTextInput::getSelectImage(0)->getWidth(), 6.0f * 3);
    EXPECT_EQ(QXTextInput::getSelectImage(1)->getWidth(), 6.0f * 3);
    EXPECT_EQ(QXTextInput::getSelectImage(2)->getWidth(), 6.0f * 1);
}

TEST_F(TextArea, PressesAndDoubleClicksFindLinesAndWords)
{
    for (bool code : {true, false}) {
        QXTextArea* text = addInput<QXTextArea>(code ? "code" : "plain", 10, 10, 300, 200);
        text->setUseLuaCode(code);
        text->setTitleText("foo_bar1 baz\nqux");
        text->setDefault(false);
        frame();
        const int left = 10 + static_cast<int>(text->getTitle()->offsetX);
        const int top = 10 + static_cast<int>(text->getTitle()->offsetY);
        // Far below the last line: the caret goes to the last line.
        press(left + 6 * 2 + 1, 10 + 190);
        ASSERT_EQ(QXTextInput::getTextInput(), text);
        EXPECT_EQ(QXTextField::sSelectIndex, 13 + 2);
        // The second press of a double click, still held.
        mouse(QXMouseEvent::MOUSE_DOWN, left + 6 * 3 + 1, top + 3);
        mouse(QXMouseEvent::DOUBLE_CLICK, left + 6 * 3 + 1, top + 3);
        mouse(QXMouseEvent::MOUSE_UP, left + 6 * 3 + 1, top + 3);
        EXPECT_EQ(QXTextField::sSelectIndex, 0);
        EXPECT_EQ(QXTextField::sSelectIndexEnd, code ? 8 : 12) << (code ? "the word" : "the line");
        QXTextInput::releaseTextInput();
        root->removeChild(text, true);
    }
}

// The drag tick reads the pointer in the area's own coordinates; the IME
// window's position (window coordinates, far right of the area here) does
// not steer it.
TEST_F(TextArea, DragScrollingFollowsThePointerOnly)
{
    QXTextArea* text = addInput<QXTextArea>("area", 300, 300, 200, 60);
    text->setTitleText(std::string(60, 'a') + "\nb");
    text->setDefault(false);
    frame();
    press(310, 305);
    mouse(QXMouseEvent::MOUSE_DOWN, 310, 305);
    ASSERT_EQ(QXTextInput::getTextInput(), text);
    // The caret far right: the line scrolls left, its start out of view.
    text->setTextInput(55);
    ASSERT_LT(text->getTitleOffsetX(), -100.0f);
    frame();
    QXMouseEvent drag;
    drag.init(uiStage(), QXMouseEvent::MOUSE_MOVE);
    drag.stageX = 290;
    drag.stageY = 305;
    drag.leftButton = true;
    uiStage()->dispatch(&drag);
    const int afterDrag = QXTextField::sSelectIndexEnd;
    ASSERT_GT(afterDrag, 3);
    ASSERT_NE(QXTextInput::getDragScroll(), nullptr);
    for (int i = 0; i < 3; ++i)
        QXScheduler::instance()->advance(60.0f);
    EXPECT_EQ(QXTextField::sSelectIndexEnd, afterDrag - 3);
    mouse(QXMouseEvent::MOUSE_UP, 290, 305);
    EXPECT_EQ(QXTextInput::getDragScroll(), nullptr);

    // Dragged down onto the short line, inside the text: the end of the
    // selection there lies left of the view, which stays where it is (only
    // the lines follow a drag).
    mouse(QXMouseEvent::MOUSE_DOWN, 310, 305);
    text->setTextInput(55);
    const float scrolled = text->getTitleOffsetX();
    ASSERT_LT(scrolled, -100.0f);
    drag.stageX = 350;
    drag.stageY = 319;
    uiStage()->dispatch(&drag);
    EXPECT_GT(QXTextField::sSelectIndexEnd, 60) << "on the second line";
    EXPECT_EQ(QXTextInput::getDragScroll(), nullptr);
    EXPECT_EQ(text->getTitleOffsetX(), scrolled);
    mouse(QXMouseEvent::MOUSE_UP, 350, 319);
}

void wheelAt(int x, int y, int delta)
{
    QXMouseEvent event;
    event.init(uiStage(), QXMouseEvent::MOUSE_WHEEL);
    event.stageX = x;
    event.stageY = y;
    event.delta = delta;
    uiStage()->dispatch(&event);
}

void expectRect(const QXRectangle& rect, float x, float y, float width, float height, const char* what)
{
    EXPECT_EQ(rect.x, x) << what;
    EXPECT_EQ(rect.y, y) << what;
    EXPECT_EQ(rect.width, width) << what;
    EXPECT_EQ(rect.height, height) << what;
}

// The bars take their width and height off the text rectangle and stand
// beside it; the title insets come off after them.
TEST_F(TextArea, BarsStandBesideTheTextRectangle)
{
    QXTextArea* text = area();
    QXScroll* vbar = text->getVScroll();
    QXScroll* hbar = text->getHScroll();
    ASSERT_NE(vbar, nullptr);
    ASSERT_NE(hbar, nullptr);
    EXPECT_EQ(vbar->name, "vscroll");
    EXPECT_EQ(hbar->name, "hscroll");
    EXPECT_TRUE(vbar->isVertical());
    EXPECT_FALSE(hbar->isVertical());
    EXPECT_EQ(vbar->parent, text);
    vbar->setWidth(16);
    hbar->setHeight(12);
    text->setTitleArea("4,2,4,2");
    frame();
    frame();
    expectRect(text->getTextRectangle(), 4, 2, 300 - 16 - 8, 200 - 12 - 4, "text");
    expectRect(text->getTitle()->getTextRect(), 4, 2, 300 - 16 - 8, 200 - 12 - 4, "title field");
    EXPECT_EQ(vbar->x, 284.0f);
    EXPECT_EQ(vbar->y, 0.0f);
    EXPECT_EQ(vbar->getHeight(), 188.0f);
    EXPECT_EQ(hbar->x, 0.0f);
    EXPECT_EQ(hbar->y, 188.0f);
    EXPECT_EQ(hbar->getWidth(), 284.0f);

    // A bar made wider, or taken away, moves the text's edge with it.
    vbar->setWidth(30);
    frame();
    frame();
    EXPECT_EQ(text->getTextRectangle().width, 300 - 30 - 8);
    text->setVScroll(nullptr);
    frame();
    EXPECT_EQ(text->getVScroll(), nullptr);
    EXPECT_EQ(text->getTextRectangle().width, 300 - 8);
    // The taken bar no longer steers the text.
    std::string source = numberedLines(100);
    text->setSliceTitles(source);
    frame();
    vbar->setCurrVal(50);
    EXPECT_EQ(text->getTitleOffsetY(), 0.0f);
}

// The bar's value and the wheel move the shown lines; the slices follow the
// title block.
TEST_F(TextArea, BarAndWheelMoveTheShownLines)
{
    QXTextArea* text = area(true);
    QXScroll* vbar = text->getVScroll();
    vbar->setWidth(16);
    text->getHScroll()->setHeight(16);
    std::string source = numberedLines(100);
    text->setSliceTitles(source);
    frame();
    frame();
    ASSERT_FALSE(vbar->isDisable());
    EXPECT_EQ(vbar->getCurrVal(), vbar->getMinVal()) << "the first line is at the top";
    EXPECT_EQ(text->getTitleOffsetY(), 0.0f);
    const float window = text->getTextRectangle().height;
    const float extent = text->getTextHeight() - window;
    ASSERT_GT(extent, 1000.0f);

    struct Step {
        const char* how;
        std::function<void()> act;
        float value;
    };
    const Step steps[] = {
        {"bar set to the middle", [&] { vbar->setCurrVal(50); }, 50},
        {"wheel toward the user", [&] { wheelAt(150, 100, -120); }, 60},
        {"wheel away from the user", [&] { wheelAt(150, 100, 120); }, 50},
        {"wheel over the bar", [&] { wheelAt(10 + 284 + 8, 100, 120); }, 40},
        {"bar at its end", [&] { vbar->setCurrVal(100); }, 100},
        {"wheel past the end", [&] { wheelAt(150, 100, -120); }, 100},
        {"bar at its start", [&] { vbar->setCurrVal(0); }, 0},
    };
    for (const Step& step : steps) {
        step.act();
        frame();
        EXPECT_EQ(vbar->getCurrVal(), step.value) << step.how;
        const float offset = text->getTitleOffsetY();
        EXPECT_NEAR(offset, -extent * step.value / 100.0f, 0.01f) << step.how;
        for (const QXTextSlice& slice : text->getSlices())
            EXPECT_NEAR(slice.field->getTextOffsetY(), 14.0f * slice.firstLine + offset, 0.01f) << step.how;
    }
    // At the end the last line is inside the window; at the start the first.
    vbar->setCurrVal(100);
    frame();
    EXPECT_LE(99 * 14 + text->getTitleOffsetY(), window - 14);
    EXPECT_GT(99 * 14 + text->getTitleOffsetY(), window - 3 * 14);

    // The wheel does nothing with up and down shielded, or on a text that
    // fits (its bar disabled).
    text->setShieldUpDown(true);
    wheelAt(150, 100, 120);
    EXPECT_EQ(vbar->getCurrVal(), 100.0f);
    text->setShieldUpDown(false);
    std::string shortText = numberedLines(3);
    text->setSliceTitles(shortText);
    frame();
    EXPECT_TRUE(vbar->isDisable());
    EXPECT_EQ(vbar->getCurrVal(), vbar->getMinVal());
    EXPECT_EQ(text->getTitleOffsetY(), 0.0f);
    wheelAt(150, 100, -120);
    EXPECT_EQ(vbar->getCurrVal(), vbar->getMinVal());
    EXPECT_EQ(text->getTitleOffsetY(), 0.0f);
}

TEST_F(TextArea, HorizontalBarMovesALongLine)
{
    QXTextArea* text = area(true);
    QXScroll* hbar = text->getHScroll();
    text->getVScroll()->setWidth(16);
    hbar->setHeight(16);
    std::string source = "short\n" + std::string(150, 'w');
    text->setSliceTitles(source);
    frame();
    frame();
    ASSERT_FALSE(hbar->isDisable());
    const float extent = text->getTextWidth() - text->getTextRectangle().width;
    ASSERT_GT(extent, 500.0f);
    hbar->setCurrVal(100);
    EXPECT_NEAR(text->getTitleOffsetX(), -extent, 0.01f);
    hbar->setCurrVal(25);
    EXPECT_NEAR(text->getTitleOffsetX(), -extent / 4, 0.01f);
    // The vertical bar stays where it was.
    EXPECT_EQ(text->getTitleOffsetY(), 0.0f);
}

// After a deletion the character before the caret stays in view, and a text
// whose longest line shrank scrolls back as far as that line allows; so does
// a replaced selection.
TEST_F(TextArea, EditsScrollToTheCaretAndTheLongestLine)
{
    const std::string pair = "\xB0\xA1";
    std::string pairs;
    for (int i = 0; i < 20; ++i)
        pairs += pair;
    struct Case {
        const char* how;
        std::string source;
        int scrolledTo;
        int caret;
        int selectTo;
        std::string typed;
        // The offset expected, as the inner width minus this.
        float fromInnerWidth;
        // Or, when the inner width plays no part, the offset itself.
        bool absolute;
    };
    const std::string wide(150, 'w');
    const Case cases[] = {
        // Caret at 150 shown at the right edge; Backspace leaves 149 columns
        // on the longest line.
        {"backspace at the end", wide, 150, 150, -1, "\b", 12 * 149 / 2, false},
        // Caret at the left edge; the 'w' before it comes into view.
        {"backspace at the left edge", wide, 150, 10, -1, "\b", 6 - 12 * 9 / 2, true},
        // A double-byte character before the caret is a whole cell wide.
        {"backspace after a pair", pairs + wide, 190, 20, -1, "\b", 12 - 12 * 18 / 2, true},
        // Forty columns replaced by one: the caret stays in view, the longest
        // line is now 111 columns.
        {"a replaced selection", wide, 150, 110, 150, "z", 12 * 111 / 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QXTextArea* text = area();
        text->setTitleText(c.source);
        text->setDefault(false);
        frame();
        text->setTextInput(c.scrolledTo);
        text->setTextInput(c.caret);
        if (c.selectTo >= 0)
            text->setSelectIndex(c.caret, c.selectTo);
        const float innerWidth = text->getTitle()->getInnerWidth();
        ASSERT_LT(innerWidth, 12 * 100 / 2) << "the text must overflow the area";
        type(c.typed);
        const float expected = c.absolute ? c.fromInnerWidth : innerWidth - c.fromInnerWidth;
        EXPECT_EQ(text->getTitleOffsetX(), expected);
        QXTextInput::releaseTextInput();
        root->removeChild(text, true);
    }
}

// Caret moves and edits scroll the text to the caret and the bars follow;
// after the bar moved the view away, the next keystroke brings it back.
TEST_F(TextArea, BarsFollowTheCaret)
{
    QXTextArea* text = area(true);
    QXScroll* vbar = text->getVScroll();
    vbar->setWidth(16);
    text->getHScroll()->setHeight(16);
    std::string source = numberedLines(100);
    text->setSliceTitles(source);
    frame();
    text->setTextInput(static_cast<int>(source.size()));
    frame();
    EXPECT_NEAR(vbar->getCurrVal(), 100.0f, 0.5f) << "the caret on the last line";
    vbar->setCurrVal(0);
    frame();
    EXPECT_EQ(text->getTitleOffsetY(), 0.0f);
    EXPECT_EQ(QXTextField::sSelectIndex, static_cast<int>(source.size())) << "scrolling leaves the caret";
    type("x");
    frame();
    EXPECT_NEAR(vbar->getCurrVal(), 100.0f, 0.5f) << "typing brings the caret back into view";
    const float bottom = text->getTitleOffsetY();
    for (int i = 0; i < 50; ++i)
        key(kUp);
    frame();
    EXPECT_GT(text->getTitleOffsetY(), bottom + 30 * 14) << "fifty lines up";
    EXPECT_LT(vbar->getCurrVal(), 70.0f);
    EXPECT_GT(vbar->getCurrVal(), 20.0f);
    text->setTextInput(0);
    frame();
    EXPECT_EQ(vbar->getCurrVal(), 0.0f);
    EXPECT_EQ(text->getTitleOffsetY(), 0.0f);
}

// A text set as the title, without slices, is measured for the bars at the
// next frame.
TEST_F(TextArea, BarsFollowATitleTextSetFromOutside)
{
    QXTextArea* text = area();
    QXScroll* vbar = text->getVScroll();
    vbar->setWidth(16);
    frame();
    EXPECT_TRUE(vbar->isDisable()) << "nothing to scroll yet";
    text->setTitleText(numberedLines(30));
    text->setDefault(false);
    frame();
    EXPECT_FALSE(vbar->isDisable());
    vbar->setCurrVal(100);
    EXPECT_LT(text->getTitleOffsetY(), -150.0f);
}

// A layout file's area binds its "vscroll" and "hscroll" children; written
// back, it reads the same again. A child of another kind under those names
// is no bar.
TEST_F(TextArea, LayoutFileBindsTheBars)
{
    QXTextArea* made = area();
    made->getVScroll()->setWidth(16);
    made->getHScroll()->setHeight(12);
    frame();
    frame();
    QXXMLTree saved;
    saved.init("component");
    made->saveXML(&saved);
    const std::string text = saved.saveText();
    ASSERT_NE(text.find("name=\"vscroll\""), std::string::npos) << text;
    ASSERT_NE(text.find("name=\"hscroll\""), std::string::npos) << text;

    struct Case {
        const char* what;
        std::string xml;
        bool vertical;
        bool horizontal;
    };
    std::string plainChildren = text;
    for (const char* kind : {"type=\"scroll\" vertical=\"1\"", "type=\"scroll\" vertical=\"0\""}) {
        const std::size_t at = plainChildren.find(kind);
        ASSERT_NE(at, std::string::npos) << kind;
        plainChildren.replace(at, std::string("type=\"scroll\"").size(), "type=\"component\"");
    }
    const Case cases[] = {
        {"written by an area", text, true, true},
        {"children that are no bars", plainChildren, false, false},
    };
    for (const Case& c : cases) {
        QXXMLTree source;
        source.loadText(c.xml);
        QXTextArea* read = QXTextArea::createObj();
        root->addChild(read, -1);
        read->initWithXML(&source);
        EXPECT_EQ(read->getVScroll() != nullptr, c.vertical) << c.what;
        EXPECT_EQ(read->getHScroll() != nullptr, c.horizontal) << c.what;
        frame();
        frame();
        if (c.vertical) {
            EXPECT_EQ(read->getVScroll()->parent, read) << c.what;
            EXPECT_TRUE(read->getVScroll()->isVertical()) << c.what;
            EXPECT_EQ(read->getTextRectangle().width, 300 - 16) << c.what;
            EXPECT_EQ(read->getTextRectangle().height, 200 - 12) << c.what;
            QXXMLTree again;
            again.init("component");
            read->saveXML(&again);
            EXPECT_EQ(again.saveText(), c.xml) << c.what;
        } else {
            EXPECT_EQ(read->getTextRectangle().width, 300) << c.what;
        }
        root->removeChild(read, true);
    }
}

// Cut, copy, paste, select all, undo and redo act alike in the one-line
// input and in the area.
TEST_F(TextArea, EditingKeysActAlikeInBothInputs)
{
    struct Widget {
        const char* kind;
        std::function<QXTextInput*()> make;
    };
    const Widget widgets[] = {
        {"input", [&] { return addInput<QXTextInput>("input", 10, 250, 300, 24); }},
        {"area", [&] { return addInput<QXTextArea>("area", 10, 10, 300, 200); }},
    };
    for (const Widget& widget : widgets) {
        QXTextInput* input = widget.make();
        input->setTextInput(0);
        platform.clipboard.clear();
        platform.nullClipboard = false;
        type("abc");
        ctrl('a');
        EXPECT_EQ(QXTextField::sSelectIndexEnd - QXTextField::sSelectIndex, 3) << widget.kind;
        ctrl('c');
        EXPECT_EQ(platform.clipboard, "abc") << widget.kind;
        EXPECT_EQ(input->getTitleText(), "abc") << widget.kind;
        ctrl('x');
        EXPECT_EQ(input->getTitleText(), "") << widget.kind;
        ctrl('v');
        ctrl('v');
        EXPECT_EQ(input->getTitleText(), "abcabc") << widget.kind;
        ctrl('x');
        EXPECT_EQ(input->getTitleText(), "abcab") << widget.kind << ": a cut of nothing deletes one character";
        platform.nullClipboard = true;
        ctrl('v');
        EXPECT_EQ(input->getTitleText(), "abcab") << widget.kind << ": no clipboard text";
        ctrl('z');
        EXPECT_EQ(input->getTitleText(), "abcab") << widget.kind << ": no records kept";
        input->setUseRecords(true);
        platform.nullClipboard = false;
        ctrl('v');
        EXPECT_EQ(input->getTitleText(), "abcababc") << widget.kind;
        ctrl('z');
        EXPECT_EQ(input->getTitleText(), "abcab") << widget.kind;
        ctrl('y');
        EXPECT_EQ(input->getTitleText(), "abcababc") << widget.kind;
        QXTextInput::releaseTextInput();
        root->removeChild(input, true);
    }
}

// The blocks after the first scroll sideways with it, whichever step moved
// the text: here a caret move along a line already in view, in an area
// without a horizontal bar (whose change would place them again).
TEST_F(TextArea, BlocksFollowASidewaysScroll)
{
    QXTextArea* text = area(true);
    text->setHScroll(nullptr);
    std::string source = numberedLines(100);
    const std::size_t line45 = source.find("line 45");
    source.insert(line45 + 7, std::string(120, 'x'));
    text->setSliceTitles(source);
    frame();
    ASSERT_EQ(text->getSlices().size(), 2u);
    text->setTextInput(static_cast<int>(line45));
    frame();
    const float down = text->getTitleOffsetY();
    ASSERT_LT(down, 0.0f) << "line 45 brought into view";
    text->setTextInput(static_cast<int>(line45) + 127);
    frame();
    ASSERT_EQ(text->getTitleOffsetY(), down) << "only sideways";
    ASSERT_LT(text->getTitleOffsetX(), -100.0f);
    for (const QXTextSlice& slice : text->getSlices())
        EXPECT_EQ(slice.field->getTextOffsetX(), text->getTitleOffsetX()) << slice.firstLine;
}

// Listeners that delete the area, or its bar, in the middle of one of its
// calls: the call stops there (ASan watches).
TEST_F(TextArea, AnAreaDeletedByAListenerIsLeftAlone)
{
    enum class Action { Type, Backspace, Focus, Press, Resize, BarChange };
    const std::pair<Action, const char*> cases[] = {
        {Action::Type, "a new line told"},         {Action::Backspace, "a joined line told"},
        {Action::Focus, "the old input's change"}, {Action::Press, "the old input's change at a press"},
        {Action::Resize, "its own size told"},     {Action::BarChange, "the bar's new value told"},
    };
    for (const auto& c : cases) {
        QXTextInput* other = addInput<QXTextInput>("other", 400, 10, 100, 20);
        QXTextArea* text = addInput<QXTextArea>("area", 10, 10, 300, 200);
        text->setUseSliceTitles(true);
        std::string source = "abc\n" + std::string(200, 'w');
        text->setSliceTitles(source);
        frame();
        gDoomed = text;
        switch (c.first) {
        case Action::Type:
        case Action::Backspace:
            text->setTextInput(3);
            text->addEventListener(QXKeyboardEvent::KEY_CODE, QXFunction::fromFunction(&deleteDoomed));
            type(c.first == Action::Type ? "\r" : "\b");
            break;
        case Action::Focus:
        case Action::Press:
            other->setTextInput(0);
            type("x");
            other->addEventListener(QXUIEvent::CHANGE_TXT, QXFunction::fromFunction(&deleteDoomed));
            if (c.first == Action::Focus) {
                text->setTextInput(0);
            } else {
                mouse(QXMouseEvent::MOUSE_DOWN, 20, 20);
                mouse(QXMouseEvent::MOUSE_UP, 20, 20);
            }
            break;
        case Action::Resize:
            text->addEventListener(QXEvent::RESIZE, QXFunction::fromFunction(&deleteDoomed));
            text->setWidth(280);
            text->prepareRender();
            break;
        case Action::BarChange:
            // The caret at the end of the long line scrolls it: the
            // horizontal bar moves at the next draw.
            gDoomed = text->getHScroll();
            gDoomed->addEventListener(QXUIEvent::CHANGE, QXFunction::fromFunction(&deleteDoomed));
            text->setTextInput(static_cast<int>(source.size()));
            text->prepareRender();
            EXPECT_EQ(text->getHScroll(), nullptr);
            break;
        }
        EXPECT_EQ(gDoomed, nullptr) << c.second << ": the listener ran";
        QXTextInput::releaseTextInput();
        root->removeChild(other, true);
        delete other;
        if (c.first == Action::BarChange) {
            root->removeChild(text, true);
            delete text;
        }
        EXPECT_TRUE(root->children.empty()) << c.second;
    }
}

// A long text set in one script call: the blocks far from the lines shown
// are measured, not rasterised, so the call holds the text and a few
// rasters, not a raster per block until it returns.
TEST_F(TextArea, ALongTextSetInOneCallHoldsFewRasters)
{
    if (!PeakLiveBytes::available())
        GTEST_SKIP() << "live bytes are counted by the sanitizer's allocator hooks";
    QXTextArea* text = area(true);
    for (int lines : {3000, 12000}) {
        SCOPED_TRACE(lines);
        // Wide lines make wide rasters: 363 x 564 pixels a block.
        std::string source;
        for (int i = 0; i < lines; ++i)
            source += std::string(54, 'x') + std::to_string(100000 + i) + "\n";
        const std::size_t bytes = source.size();
        PeakLiveBytes::reset();
        {
            // Frees asked for inside a script's call wait for its end.
            QXLifetime::CallScope script;
            text->setSliceTitles(source);
        }
        const std::size_t peak = PeakLiveBytes::get();
        QXLifetime::flush();
        EXPECT_LE(peak, 24 * bytes + (8u << 20)) << "bytes of text " << bytes;
        // The title shows the first block.
        ASSERT_EQ(text->getSlices().size(), static_cast<std::size_t>(lines / QXTextArea::kBlockLines - 1));
        // The bars still span the whole text: every block has its size.
        const QXTextField* last = text->getSlices().back().field.get();
        EXPECT_EQ(last->getRasterWidth(), 363);
        EXPECT_GT(text->getTextHeight(), static_cast<float>((lines - 1) * 14));
    }
}

// An area holds a text up to its bound, however it comes, cut at the last
// whole character before it.
TEST_F(TextArea, LongTextsAreCutAtTheLastWholeCharacterBeforeTheBound)
{
    const int bound = QXTextArea::kMaxAreaTextBytes;
    // Lines of 480 double-byte characters after one ASCII byte: the bound
    // falls inside a character.
    std::string line = "\n";
    for (int i = 0; i < 480; ++i)
        line += "\xD6\xD0";
    std::string tooLong = "x";
    tooLong.reserve(static_cast<std::size_t>(bound) + line.size());
    while (static_cast<int>(tooLong.size()) <= bound)
        tooLong += line;
    ASSERT_EQ(Win32Shim_CharStart(tooLong, static_cast<std::size_t>(bound)), static_cast<std::size_t>(bound) - 1);
    const std::string kept = tooLong.substr(0, static_cast<std::size_t>(bound) - 1);
    QXTextArea* text = area(true);
    std::string source = tooLong;
    text->setSliceTitles(source);
    EXPECT_EQ(source.size(), kept.size());
    EXPECT_TRUE(source == kept);
    EXPECT_TRUE(text->getTitleText() == kept);
    text->setUseSliceTitles(false);
    text->setTitleText(tooLong);
    EXPECT_TRUE(text->getTitleText() == kept);
}

// A double click on a long word costs the word's length: a run of
// double-byte text is one word, and its start is found walking back
// through it a run of bytes at a time, not a character at a time from the
// run's start.
TEST_F(TextArea, ADoubleClickOnALongWordCostsItsLength)
{
    using Clock = std::chrono::steady_clock;
    QXTextArea* text = area();
    text->setUseLuaCode(true);
    text->setDefault(false);
    auto secondsPerClick = [&](int bytes) {
        std::string word;
        for (int i = 0; i < bytes / 2; ++i)
            word += "\xD6\xD0";
        text->setTitleText(word + " y");
        frame();
        // The caret at the word's end scrolls it into view: the click lands
        // on the word's last characters. (The next draw would scroll back
        // as far as the bar reaches, the raster's 1,024 pixels.)
        text->setTextInput(static_cast<int>(word.size()));
        text->getTitle()->updateLayout();
        const QXRectangle rect = text->getTitle()->getTextRect();
        const int x = 10 + static_cast<int>(rect.x + rect.width) - 14;
        const int y = 10 + static_cast<int>(rect.y) + 3;
        // The best of three rounds of clicks, each long enough to time.
        double best = 0.0;
        for (int round = 0; round < 3; ++round) {
            int clicks = 0;
            const Clock::time_point start = Clock::now();
            Clock::duration spent{};
            do {
                // The second press of a double click, still held.
                mouse(QXMouseEvent::MOUSE_DOWN, x, y);
                mouse(QXMouseEvent::DOUBLE_CLICK, x, y);
                mouse(QXMouseEvent::MOUSE_UP, x, y);
                ++clicks;
                spent = Clock::now() - start;
            } while (spent < std::chrono::milliseconds(30));
            const double each = std::chrono::duration<double>(spent).count() / clicks;
            best = round == 0 ? each : std::min(best, each);
        }
        EXPECT_EQ(QXTextField::sSelectIndex, 0) << bytes;
        EXPECT_EQ(QXTextField::sSelectIndexEnd, static_cast<int>(word.size())) << bytes;
        QXTextInput::releaseTextInput();
        return best;
    };
    const double small = secondsPerClick(8 * 1024);
    const double large = secondsPerClick(32 * 1024);
    // Four times the word: four times the time when linear, sixteen when
    // each step walks back through the run.
    EXPECT_LT(large, 9.0 * small) << small << " s, then " << large << " s a click";
}

// Select-all in a long text highlights the lines shown, an image each: the
// images are kept for the program's life, and one a selected line would
// hold memory by the text's length. A scroll or a taller area highlights
// the lines then shown.
TEST_F(TextArea, SelectAllHighlightsTheLinesShownOnly)
{
    QXTextArea* text = area(true);
    QXScroll* vbar = text->getVScroll();
    std::string source(8000, '\n');
    text->setSliceTitles(source);
    text->setTextInput(0);
    frame();
    const int images = QXImage::sType.liveCount;
    ctrl('a');
    EXPECT_EQ(QXTextField::sSelectIndexEnd, 8000);
    auto expectShownLinesOnly = [&](const char* when) {
        frame();
        const QXRectangle& rect = text->getTextRectangle();
        const int shown = static_cast<int>(std::ceil(rect.height / 14.0f)) + 1;
        const int count = QXTextInput::getSelectCount();
        EXPECT_GT(count, shown - 3) << when;
        EXPECT_LE(count, shown) << when;
        EXPECT_LE(QXImage::sType.liveCount - images, shown) << when;
        // One line end a line, on a line the rectangle shows.
        int misplaced = 0;
        for (int i = 0; i < count; ++i) {
            QXImage* image = QXTextInput::getSelectImage(i);
            misplaced += !image || image->getWidth() != 6.0f || image->offsetY < rect.y - 14.0f ||
                         image->offsetY > rect.y + rect.height;
        }
        EXPECT_EQ(misplaced, 0) << when;
    };
    expectShownLinesOnly("at the start");
    vbar->setCurrVal(50);
    expectShownLinesOnly("scrolled to the middle");
    vbar->setCurrVal(100);
    expectShownLinesOnly("scrolled to the end");
    text->setHeight(400);
    expectShownLinesOnly("twice as tall");
}

// The caret's line and character are found without walking the text before
// it: a selection set, a click and a caret step cost the same in a text four
// times as long, whether of lines or of one word of double-byte characters
// (where no byte before the caret tells where a character starts).
TEST_F(TextArea, CaretWorkCostsTheSameInATextFourTimesAsLong)
{
    using Clock = std::chrono::steady_clock;
    auto lines = [](int n) {
        std::string text;
        for (int i = 1; i <= n; ++i)
            text += (i > 1 ? "\n" : "") + std::string("local k") + std::to_string(i) + " = " + std::to_string(i);
        return text;
    };
    auto word = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += "\xD6\xD0";
        return text;
    };
    QXTextArea* text = area();
    text->setDefault(false);
    // The least time of an act over three rounds, each long enough to time.
    auto secondsPer = [&](const std::function<void()>& act) {
        double best = 0.0;
        for (int round = 0; round < 3; ++round) {
            int times = 0;
            const Clock::time_point start = Clock::now();
            Clock::duration spent{};
            do {
                act();
                ++times;
                spent = Clock::now() - start;
            } while (spent < std::chrono::milliseconds(10));
            const double each = std::chrono::duration<double>(spent).count() / times;
            best = round == 0 ? each : std::min(best, each);
        }
        return best;
    };
    struct Act {
        const char* what;
        std::function<void(int length)> act;
    };
    // The caret at the text's end; the pointer on the line shown last but
    // one, right of its text's end: the click lands near the caret.
    const Act acts[] = {
        {"select all", [&](int) { text->setSelectIndex(0, -1); }},
        {"click",
         [&](int) {
             const QXRectangle& rect = text->getTextRectangle();
             const int x = 10 + static_cast<int>(rect.x + rect.width) - 14;
             const int y = 10 + static_cast<int>(rect.y + rect.height) - 20;
             mouse(QXMouseEvent::MOUSE_DOWN, x, y);
             mouse(QXMouseEvent::MOUSE_UP, x, y);
         }},
        {"caret to the end, then left",
         [&](int length) {
             text->setTextInput(length);
             key(kLeftArrow);
         }},
    };
    const std::pair<const char*, std::function<std::string(int)>> texts[] = {{"lines", lines}, {"word", word}};
    for (const auto& kind : texts) {
        double seconds[2][std::size(acts)] = {};
        for (int big = 0; big < 2; ++big) {
            const std::string source = kind.second((kind.first[0] == 'l' ? 2048 : 4096) << (2 * big));
            text->setTitleText(source);
            frame();
            text->setTextInput(static_cast<int>(source.size()));
            frame();
            for (std::size_t i = 0; i < std::size(acts); ++i)
                seconds[big][i] = secondsPer([&] { acts[i].act(static_cast<int>(source.size())); });
            QXTextInput::releaseTextInput();
        }
        // Four times the text: the same time, where a walk through the text
        // before the caret takes four times as long.
        for (std::size_t i = 0; i < std::size(acts); ++i)
            EXPECT_LT(seconds[1][i], 2.5 * seconds[0][i] + 5e-6)
                << kind.first << ", " << acts[i].what << ": " << seconds[0][i] * 1e6 << " us, then "
                << seconds[1][i] * 1e6 << " us";
    }
}

// The index kept through edits answers as the text walked from its start:
// the line of every byte, where its line starts and ends, the longest line,
// and the character each byte belongs to. Edits fall anywhere, inside
// characters too, in and around runs of double-byte text longer than the
// index's step (second bytes below 0x80 among them) and lone lead bytes.
TEST(TextIndex, EditedAnswersAsTheTextWalkedFromItsStart)
{
    const std::string pieces[] = {"\n",
                                  "a",
                                  " ",
                                  "x = 1\n",
                                  "\xD6\xD0",
                                  "\xDF\x40",
                                  "\x81\x5C",
                                  "\x81",
                                  "\xFE",
                                  std::string(40, '\xD6'),
                                  std::string(90, 'q')};
    std::mt19937 random(5);
    auto pick = [&](int most) {
        return static_cast<int>(std::uniform_int_distribution<int>(0, std::max(0, most))(random));
    };
    auto made = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += pieces[static_cast<std::size_t>(pick(static_cast<int>(std::size(pieces)) - 1))];
        return text;
    };
    // line: the line ends before pos, counted by the caller.
    auto check = [](const QXTextIndex& index, const std::string& text, int pos, int line, int edit) {
        const std::size_t before = pos == 0 ? std::string::npos : text.rfind('\n', static_cast<std::size_t>(pos - 1));
        const std::size_t after = text.find('\n', static_cast<std::size_t>(pos));
        ASSERT_EQ(index.lineOf(pos), line) << "edit " << edit << ", byte " << pos;
        ASSERT_EQ(index.lineStart(line), before == std::string::npos ? 0 : static_cast<int>(before) + 1) << pos;
        ASSERT_EQ(index.lineEnd(line),
                  after == std::string::npos ? static_cast<int>(text.size()) : static_cast<int>(after))
            << pos;
        ASSERT_EQ(index.charStart(text, pos),
                  static_cast<int>(Win32Shim_CharStart(text, static_cast<std::size_t>(pos))))
            << "edit " << edit << ", byte " << pos;
        ASSERT_EQ(index.charBefore(text, pos),
                  static_cast<int>(Win32Shim_CharBefore(text, static_cast<std::size_t>(pos))))
            << "edit " << edit << ", byte " << pos;
    };
    std::string text = made(60);
    QXTextIndex index;
    index.build(text);
    for (int edit = 0; edit < 300; ++edit) {
        const int size = static_cast<int>(text.size());
        const int start = pick(size);
        const int removed = pick(std::min(size - start, edit % 10 == 0 ? 400 : 12));
        const std::string inserted = made(pick(edit % 7 == 0 ? 12 : 3));
        text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(removed), inserted);
        index.edit(text, start, removed, static_cast<int>(inserted.size()));
        ASSERT_TRUE(index.describes(text));
        ASSERT_EQ(index.lineCount(), 1 + static_cast<int>(std::count(text.data(), text.data() + text.size(), '\n')));
        int longest = 0;
        for (std::size_t from = 0;;) {
            const std::size_t end = std::min(text.find('\n', from), text.size());
            longest = std::max(longest, static_cast<int>(end - from));
            if (end == text.size())
                break;
            from = end + 1;
        }
        ASSERT_EQ(index.longestLine(), longest) << "edit " << edit;
        // Every byte now and then; else those around the edit and a few.
        const int end = static_cast<int>(text.size());
        auto lineOf = [&](int pos) { return static_cast<int>(std::count(text.data(), text.data() + pos, '\n')); };
        if (edit % 25 == 0) {
            for (int pos = 0, line = 0; pos <= end;
                 line += pos < end && text[static_cast<std::size_t>(pos)] == '\n', ++pos)
                check(index, text, pos, line, edit);
        } else {
            const int from = std::max(0, start - 8);
            const int to = std::min(end, start + static_cast<int>(inserted.size()) + 8);
            for (int pos = from, line = lineOf(from); pos <= to;
                 line += pos < end && text[static_cast<std::size_t>(pos)] == '\n', ++pos)
                check(index, text, pos, line, edit);
            for (int i = 0; i < 16; ++i) {
                const int pos = pick(end);
                check(index, text, pos, lineOf(pos), edit);
            }
        }
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
