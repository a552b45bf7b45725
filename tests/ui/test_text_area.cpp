// The multi-line area: line blocks built whole and updated in place, code
// mode's keys, recorded deletions, line-wise caret moves and drag scrolling.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "TextInputTestSupport.h"
#include "core/QXScheduler.h"
#include "ui/QXTextArea.h"
#include "ui/QXTextField.h"

namespace {

constexpr int kUp = 200;
constexpr int kDown = 208;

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
    const std::pair<std::string, int> cases[] = {{"abc", 1}, {"a\nb", 2}, {"", 1}, {"a\n\n", 3}};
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

// Random edits shown incrementally show the same lines as a rebuild.
TEST_F(TextArea, IncrementalUpdatesMatchAFullRebuild)
{
    QXTextArea* text = area(true);
    std::mt19937 random(22);
    std::string source = numberedLines(130);
    text->setSliceTitles(source);
    for (int step = 0; step < 120; ++step) {
        const int lines = QXTextArea::countLines(source);
        const int line = std::uniform_int_distribution<int>(0, lines - 1)(random);
        std::size_t start = 0;
        for (int n = 0; n < line; ++n)
            start = source.find('\n', start) + 1;
        int removed = 0;
        int inserted = 0;
        if (std::uniform_int_distribution<int>(0, 2)(random) == 0 && line + 1 < lines) {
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
        QXTextArea* rebuilt = area(true);
        std::string copy = source;
        rebuilt->setSliceTitles(copy);
        ASSERT_EQ(incremental, shownLines(rebuilt)) << "step " << step;
        root->removeChild(rebuilt, true);
    }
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
}

}  // namespace
