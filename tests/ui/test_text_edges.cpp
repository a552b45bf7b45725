// The shared table of texts through the widgets: what a text field and a
// rich text field hold and draw, what a text input keeps of a text past its
// bound, and the word a double click selects in a script area. Each comes
// out whole, or with the replacement its column states; no step cuts a
// character.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TextInputTestSupport.h"
#include "render/null/NullTexture.h"
#include "tests/support/TextEdgeInputs.h"
#include "ui/QXLuaCodeColorer.h"
#include "ui/QXRichTextField.h"
#include "ui/QXTextArea.h"
#include "ui/QXTextField.h"
#include "ui/QXTextInput.h"

namespace {

struct Drawn {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    bool operator==(const Drawn& other) const
    {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

class TextEdgesUI : public TextInputTest {
protected:
    // What a field shows for `text`: its raster's size and the pixels the
    // device texture got.
    Drawn draw(const std::string& text, bool rich)
    {
        QXTextField* field = QXTextField::createObj();
        root->addChild(field, -1);
        field->setRichText(rich);
        field->setText(text);
        EXPECT_EQ(field->getText(), text);
        frame();
        Drawn drawn;
        drawn.width = field->getRasterWidth();
        drawn.height = field->getRasterHeight();
        if (auto* texture = dynamic_cast<NullTexture*>(field->getTexture()); texture && texture->getSurface())
            drawn.pixels = texture->getSurface()->pixels;
        root->removeChild(field, true);
        return drawn;
    }
};

}  // namespace

// The field holds the text whole; it draws it up to a NUL (the text goes to
// the rasteriser as a C string). A lead byte never takes the line end or the
// mark-up after it: the next line is still a line.
TEST_F(TextEdgesUI, TextFieldsHoldAndDrawWholeCharacters)
{
    const TextEdgeColumn drawnAs = {{"a NUL", "a"}};
    const int oneLine = draw("x", false).height;
    const int twoLines = draw("x\nx", false).height;
    ASSERT_GT(twoLines, oneLine);
    for (const TextEdgeInput& input : textEdgeAnsiInputs()) {
        SCOPED_TRACE(input.name);
        const std::string stated = textEdgeExpected(drawnAs, input);
        for (bool rich : {false, true}) {
            SCOPED_TRACE(rich ? "rich text" : "plain text");
            const Drawn drawn = draw(input.text, rich);
            EXPECT_GT(drawn.width, 0);
            if (stated != input.text) {
                EXPECT_TRUE(drawn == draw(stated, rich));
            }
            // The 1 MB text once per column.
            if (input.text.size() > 4096)
                continue;
            const Drawn next = draw(input.text + (rich ? "#nx" : "\nx"), rich);
            EXPECT_EQ(next.height, stated == input.text ? twoLines : oneLine);
        }
    }
}

// A link of rich text gives back its source and its shown text whole: no
// second byte ends either, whatever its value.
TEST_F(TextEdgesUI, RichTextLinksGiveBackWholeCharacters)
{
    // The title is a C string to the rasteriser: a NUL ends it, and the
    // link with it.
    const TextEdgeColumn linked = {{"a NUL", "-"}};
    QXRichTextField* rich = QXRichTextField::createObj();
    rich->setWidth(300);
    rich->setHeight(40);
    root->addChild(rich, -1);
    for (const TextEdgeInput& input : textEdgeAnsiInputs()) {
        SCOPED_TRACE(input.name);
        rich->setTitleText("go #lcFF0000:" + input.text + "," + input.text + "#L end");
        frame();
        const std::string stated = textEdgeExpected(linked, input);
        if (stated == "-") {
            EXPECT_TRUE(rich->getLinks().empty());
            continue;
        }
        ASSERT_EQ(rich->getLinks().size(), 1u);
        const QXRichTextLink& link = rich->getLinks()[0];
        EXPECT_EQ(link.source.size(), stated.size());
        EXPECT_TRUE(link.source == stated);
        EXPECT_EQ(link.runText.size(), stated.size());
        EXPECT_TRUE(link.runText == stated);
    }
}

// A script area's colouring puts its mark-up between characters, never
// between a lead byte and a second byte that looks like an operator ('@',
// '\\') or a bracket.
TEST_F(TextEdgesUI, ScriptColouringKeepsCharactersWhole)
{
    for (const TextEdgeInput& input : textEdgeAnsiInputs()) {
        SCOPED_TRACE(input.name);
        for (const std::string& code : {"x" + input.text, "x = " + input.text + " -- c", "s = '" + input.text + "'"}) {
            int comment = 0;
            int string = 0;
            const std::string coloured =
                QXLuaCodeColorer::colorLuaCode(code, 0, static_cast<int>(code.size()), comment, string);
            EXPECT_NE(coloured.find(input.text), std::string::npos);
        }
    }
    // A second byte '[' opens no long string, ']' closes none.
    int comment = 0;
    int string = 0;
    const std::string brackets = "x = \x81[[ y";
    QXLuaCodeColorer::colorLuaCode(brackets, 0, static_cast<int>(brackets.size()), comment, string);
    EXPECT_EQ(string, 0);
}

// A text set on an input past its bound is cut at a character's start.
TEST_F(TextEdgesUI, TextInputKeepsWholeCharactersOfALongText)
{
    // One ASCII byte first, so that the bound falls inside a character.
    const int bound = QXTextInput::kMaxTextBytes;
    const TextEdgeColumn kept = {{"1 MB", "x" + textEdgeMegabyte().substr(0, static_cast<size_t>(bound) - 2)}};
    QXTextInput* text = addInput<QXTextInput>("input", 10, 10, 300, 20);
    text->setDefault(false);
    for (const TextEdgeInput& input : textEdgeAnsiInputs()) {
        SCOPED_TRACE(input.name);
        text->setTitleText("x" + input.text);
        const auto stated = kept.find(input.name);
        const std::string expected = stated == kept.end() ? "x" + input.text : stated->second;
        const std::string got = text->getTitleText();
        // Sizes first: a 1 MB text is no message.
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
    }
}

// A double click in a script area selects the word under the pointer: a
// double-byte character is part of a word whatever its second byte.
TEST_F(TextEdgesUI, DoubleClickSelectsWholeCharactersOfAWord)
{
    // The word is "x" and the text up to the first byte that is no part of a
    // word (a NUL, a space).
    const TextEdgeColumn word = {{"a NUL", "xa"}};
    QXTextArea* area = addInput<QXTextArea>("code", 10, 10, 300, 200);
    area->setUseLuaCode(true);
    area->setDefault(false);
    for (const TextEdgeInput& input : textEdgeAnsiInputs()) {
        SCOPED_TRACE(input.name);
        // A script area has no bound of its own: it holds 1 MB whole.
        const std::string text = "x" + input.text + " y";
        area->setTitleText(text);
        ASSERT_EQ(area->getTitleText(), text);
        frame();
        const int left = 10 + static_cast<int>(area->getTitle()->offsetX);
        const int top = 10 + static_cast<int>(area->getTitle()->offsetY);
        press(left + 1, top + 3);
        ASSERT_EQ(QXTextInput::getTextInput(), area);
        mouse(QXMouseEvent::MOUSE_DOWN, left + 1, top + 3);
        mouse(QXMouseEvent::DOUBLE_CLICK, left + 1, top + 3);
        mouse(QXMouseEvent::MOUSE_UP, left + 1, top + 3);
        const auto stated = word.find(input.name);
        const std::string expected = stated == word.end() ? "x" + input.text : stated->second;
        EXPECT_EQ(QXTextField::sSelectIndex, 0);
        EXPECT_EQ(QXTextField::sSelectIndexEnd, static_cast<int>(expected.size()));
        QXTextInput::releaseTextInput();
    }
}
