// The single-line input driven through the input processor as the window
// reports keys: editing, records, GBK pairs, modes, clipboard, focus.
#include <gtest/gtest.h>

#include "TextInputTestSupport.h"
#include "core/QXScheduler.h"
#include "core/QXUIEvent.h"
#include "tests/support/CostAtScale.h"
#include "ui/QXTextField.h"
#include "ui/QXUIManager.h"

namespace {

constexpr int kLeft = 203;
constexpr int kRight = 205;
const std::string kNi = "\xC4\xE3";  // GBK for a CJK character

bool sameRecord(const QXInputRecord& record, int index, int length, const std::string& text)
{
    return record.index == index && record.length == length && record.text == text;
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

class TextInput : public TextInputTest {
protected:
    QXTextInput* focused(const char* name = "in")
    {
        QXTextInput* input = addInput<QXTextInput>(name, 10, 10, 200, 20);
        input->setTextInput(0);
        return input;
    }
};

TEST_F(TextInput, TypingUndoAndRedo)
{
    QXTextInput* input = focused();
    input->setUseRecords(true);
    type("abc");
    EXPECT_EQ(input->getTitleText(), "abc");
    ASSERT_EQ(input->getUndoRecords().size(), 3u);
    EXPECT_TRUE(sameRecord(input->getUndoRecords()[0], 0, 1, ""));
    EXPECT_TRUE(sameRecord(input->getUndoRecords()[2], 2, 1, ""));
    const char* expected[] = {"ab", "a", ""};
    for (const char* text : expected) {
        ctrl('z');
        EXPECT_EQ(input->getTitleText(), text);
    }
    EXPECT_EQ(input->getRedoRecords().size(), 3u);
    ctrl('y');
    EXPECT_EQ(input->getTitleText(), "a");
    type("x");
    EXPECT_TRUE(input->getRedoRecords().empty());
    EXPECT_EQ(input->getTitleText(), "ax");
}

TEST_F(TextInput, ReplacingASelectionIsOneRecord)
{
    QXTextInput* input = focused();
    type("abcd");
    input->setUseRecords(true);
    input->setSelectIndex(1, 3);
    type("x");
    EXPECT_EQ(input->getTitleText(), "axd");
    ASSERT_EQ(input->getUndoRecords().size(), 1u);
    EXPECT_TRUE(sameRecord(input->getUndoRecords()[0], 1, 1, "bc"));
    ctrl('z');
    EXPECT_EQ(input->getTitleText(), "abcd");
    ASSERT_EQ(input->getRedoRecords().size(), 1u);
    EXPECT_TRUE(sameRecord(input->getRedoRecords()[0], 1, 2, "x"));
}

TEST_F(TextInput, RecordsWithoutTheFlagDoNothing)
{
    QXTextInput* input = focused();
    type("ab");
    ctrl('z');
    EXPECT_EQ(input->getTitleText(), "ab");
    EXPECT_TRUE(input->getUndoRecords().empty());
}

// Deletions are recorded, so undo after Backspace brings the text back
// instead of reaching past its end.
TEST_F(TextInput, UndoAfterBackspacesRestoresTheText)
{
    QXTextInput* input = focused();
    input->setUseRecords(true);
    type("abc");
    for (int i = 0; i < 3; ++i)
        type("\b");
    EXPECT_EQ(input->getTitleText(), "");
    ctrl('z');
    EXPECT_EQ(input->getTitleText(), "a");
    ctrl('z');
    ctrl('z');
    EXPECT_EQ(input->getTitleText(), "abc");
}

// Records made before unrecorded edits, and selections a script stored,
// may point past the text or into a double-byte character.
TEST_F(TextInput, StalePositionsAreClampedAndSnapped)
{
    QXTextInput* input = focused();
    input->setUseRecords(true);
    type("abc");
    input->setUseRecords(false);
    for (int i = 0; i < 3; ++i)
        type("\b");
    input->setUseRecords(true);
    ctrl('z');
    ctrl('z');
    EXPECT_EQ(input->getTitleText(), "");

    type(kNi + "b");
    input->setSelectIndex(50, 80);
    type("z");
    EXPECT_EQ(input->getTitleText(), kNi + "bz");
    QXTextField::sSelectIndex = 1;
    QXTextField::sSelectIndexEnd = 1;
    type("x");
    EXPECT_EQ(input->getTitleText(), "x" + kNi + "bz");
    QXTextField::sSelectIndex = -7;
    QXTextField::sSelectIndexEnd = 2;
    ctrl('c');
    EXPECT_EQ(platform.clipboard, "x");
}

TEST_F(TextInput, DoubleBytePairsMoveAsOne)
{
    QXTextInput* input = focused();
    type("a" + kNi + "b");
    EXPECT_EQ(QXTextField::sSelectIndex, 4);
    key(kLeft);
    EXPECT_EQ(QXTextField::sSelectIndex, 3);
    key(kLeft);
    EXPECT_EQ(QXTextField::sSelectIndex, 1);
    key(kRight);
    EXPECT_EQ(QXTextField::sSelectIndex, 3);
    type("\b");
    EXPECT_EQ(input->getTitleText(), "ab");
    input->setSelectIndex(0, -1);
    EXPECT_EQ(QXTextField::sSelectIndexEnd, 2);
}

TEST_F(TextInput, AlphabetAndPasswordDropDoubleBytes)
{
    for (bool password : {false, true}) {
        QXTextInput* input = addInput<QXTextInput>(password ? "pw" : "abc", 10, 40, 200, 20);
        if (password)
            input->setPassword(true);
        else
            input->setAlphabet(true);
        platform.ime = false;
        input->setTextInput(0);
        EXPECT_FALSE(platform.ime) << "the IME stays off";
        type(kNi);
        EXPECT_EQ(input->getTitleText(), "");
        platform.clipboard = "a" + kNi + "b";
        ctrl('v');
        EXPECT_EQ(input->getTitleText(), "ab");
        QXTextInput::releaseTextInput();
    }
    QXTextInput* plain = addInput<QXTextInput>("plain", 10, 70, 200, 20);
    platform.ime = false;
    plain->setTextInput(0);
    EXPECT_TRUE(platform.ime);
}

TEST_F(TextInput, ClipboardCopyCutAndPaste)
{
    QXTextInput* input = focused();
    type("hello");
    input->setSelectIndex(1, 3);
    ctrl('c');
    EXPECT_EQ(platform.clipboard, "el");
    ctrl('x');
    EXPECT_EQ(input->getTitleText(), "hlo");
    QXTextField::sSelectIndex = QXTextField::sSelectIndexEnd = 3;
    ctrl('v');
    EXPECT_EQ(input->getTitleText(), "hloel");
    // The platform may have no text to give.
    platform.nullClipboard = true;
    ctrl('v');
    EXPECT_EQ(input->getTitleText(), "hloel");
}

// Select-all and paste over a long text, again and again: each undo record
// keeps the text it replaced, so the stacks hold at most their bound, the
// oldest records going first, and the last steps still undo and redo.
TEST_F(TextInput, UndoRecordsOfRepeatedPastesStayWithinTheirBound)
{
    QXTextInput* input = focused();
    input->setUseRecords(true);
    const std::string texts[2] = {std::string(30000, 'a'), std::string(30000, 'b')};
    for (int round = 0; round < 40; ++round) {
        platform.clipboard = texts[round % 2];
        ctrl('a');
        ctrl('v');
        ASSERT_EQ(input->getTitleText(), texts[round % 2]) << round;
        EXPECT_LE(input->getUndoRecords().bytes(), input->maxRecordBytes()) << round;
    }
    EXPECT_GE(input->getUndoRecords().size(), 2u);
    EXPECT_LT(input->getUndoRecords().size(), 40u);
    ctrl('z');
    EXPECT_EQ(input->getTitleText(), texts[0]);
    ctrl('z');
    EXPECT_EQ(input->getTitleText(), texts[1]);
    ctrl('y');
    EXPECT_EQ(input->getTitleText(), texts[0]);
    for (int round = 0; round < 40; ++round)
        ctrl('z');
    EXPECT_TRUE(input->getUndoRecords().empty());
    EXPECT_LE(input->getRedoRecords().bytes(), input->maxRecordBytes());
}

TEST_F(TextInput, ControlCharactersOtherThanTheEditingOnesInsertNothing)
{
    QXTextInput* input = focused();
    for (char c : {'\x02', '\x05', '\x0F', '\x12'})
        charCode(std::string(1, c));
    EXPECT_EQ(input->getTitleText(), "");
    charCode("\x1C");
    charCode("\x7F");
    EXPECT_EQ(input->getTitleText(), "\x1C\x7F");
}

// The text is not cut to what one raster shows (the rasteriser cuts the
// picture): one bound, the same for typing, pasting and setting, keeps each
// keystroke's copy of the text small.
TEST_F(TextInput, TextLengthHasOneBoundForTypingPastingAndSetting)
{
    QXTextInput* input = focused();
    const int limit = QXTextInput::kMaxTextBytes;
    EXPECT_GE(limit, 16 * 1024);
    // Far more than the old 680 bytes of a 12-point font stays whole.
    platform.clipboard = std::string(5000, 'a');
    ctrl('v');
    EXPECT_EQ(input->getTitleText().size(), 5000u);
    EXPECT_LE(input->getTitle()->getRasterWidth(), 1024);
    platform.clipboard = std::string(100000, 'a');
    ctrl('v');
    EXPECT_EQ(static_cast<int>(input->getTitleText().size()), limit);
    type("b");
    EXPECT_EQ(static_cast<int>(input->getTitleText().size()), limit);
    // A pair never splits at the limit.
    type("\b\b");
    platform.clipboard = kNi + kNi;
    ctrl('v');
    EXPECT_EQ(static_cast<int>(input->getTitleText().size()), limit);
    EXPECT_EQ(input->getTitleText().substr(input->getTitleText().size() - 2), kNi);
    // Set from a script: the same bound, on a character's start.
    input->setTitleText("a" + std::string(100000, '\xC4'));
    EXPECT_EQ(static_cast<int>(input->getTitleText().size()), limit - 1);
    input->setTitleText(std::string(3000, 'x'));
    EXPECT_EQ(input->getTitleText().size(), 3000u);
}

// A text cut at the bound ends on a whole character: a lead byte left at
// the cut would stand alone at the end, or take the letter after the caret
// as its second byte.
TEST_F(TextInput, TextCutAtTheBoundEndsOnAWholeCharacter)
{
    QXTextInput* input = focused();
    const int limit = QXTextInput::kMaxTextBytes;
    struct Case {
        const char* name;
        std::string text;
        int caret;
        std::string clipboard;  // empty: kNi is typed
        std::string expected;
    };
    // Three bytes of room: one pair fits, the next is cut.
    const std::string filler(static_cast<std::size_t>(limit) - 4, 'a');
    std::string pairs;
    for (int i = 0; i < 100; ++i)
        pairs += kNi;
    const Case cases[] = {
        {"pasted before a letter", filler + "b", limit - 4, pairs, filler + kNi + "b"},
        {"pasted at the end", filler + "b", limit - 3, pairs, filler + "b" + kNi},
        {"typed with one byte of room", filler + "bcd", limit - 1, "", filler + "bcd"},
        {"typed before a letter", filler + "bcd", limit - 3, "", filler + "bcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input->setTitleText(c.text);
        input->setTextInput(c.caret);
        if (c.clipboard.empty()) {
            type(kNi);
        } else {
            platform.clipboard = c.clipboard;
            ctrl('v');
        }
        const std::string got = input->getTitleText();
        EXPECT_EQ(got.size(), c.expected.size());
        EXPECT_TRUE(got == c.expected);
    }
}

TEST_F(TextInput, EnterAndTabReleaseTheFocus)
{
    QXTextInput* first = addInput<QXTextInput>("first", 10, 10, 100, 20);
    QXTextInput* second = addInput<QXTextInput>("second", 10, 40, 100, 20);
    for (int type : {QXUIEvent::INPUT_ENTER, QXUIEvent::CHANGE_TXT}) {
        first->addEventListener(type, QXFunction::fromFunction(&logEvent));
        second->addEventListener(type, QXFunction::fromFunction(&logEvent));
    }
    first->setTextInput(0);
    type("a\t");
    EXPECT_EQ(QXTextInput::getTextInput(), second);
    // The next key of the same frame reaches the new input once.
    type("x");
    EXPECT_EQ(second->getTitleText(), "x");
    type("\r");
    EXPECT_EQ(QXTextInput::getTextInput(), nullptr);
    std::vector<std::string> expected = {"first:308", "first:305", "second:308", "second:305"};
    EXPECT_EQ(eventLog(), expected);
    // Tab on the last input focuses nothing.
    second->setTextInput(0);
    type("\t");
    EXPECT_EQ(QXTextInput::getTextInput(), nullptr);
}

TEST_F(TextInput, PlaceholderShowsWhileEmptyAndUnfocused)
{
    QXTextInput* input = addInput<QXTextInput>("in", 10, 10, 100, 20);
    EXPECT_TRUE(input->isDefault());
    EXPECT_EQ(input->getTitleText(), "");
    EXPECT_EQ(input->getTitle()->getText(), input->getDefaultText());
    EXPECT_EQ(input->getTitle()->getTextFormat().color, 0x808080u);
    input->setTextInput(0);
    EXPECT_FALSE(input->isDefault());
    EXPECT_EQ(input->getTitle()->getText(), "");
    type("q\b");
    QXTextInput::releaseTextInput();
    EXPECT_TRUE(input->isDefault());
    EXPECT_EQ(input->getTitleOffsetX(), 0.0f);
}

// A disposed input keeps nothing of the focus: no listener, timer or IME.
TEST_F(TextInput, DisposingTheFocusedInputReleasesEverything)
{
    QXTextInput* input = focused();
    type("ab");
    ASSERT_NE(QXTextInput::getCaretTimer(), nullptr);
    platform.ime = true;
    input->dispose();
    EXPECT_EQ(QXTextInput::getTextInput(), nullptr);
    EXPECT_EQ(QXTextInput::getInputField(), nullptr);
    EXPECT_EQ(QXTextInput::getCaretTimer(), nullptr);
    EXPECT_FALSE(platform.ime);
    root->removeChild(input, true);
    // The listeners go at the next tick; the processor applies it after.
    for (int tick = 0; tick < 3; ++tick)
        QXScheduler::instance()->advance(1.0f);
    EXPECT_FALSE(processor->hasEventListener(QXKeyboardEvent::KEY_CODE));
    EXPECT_FALSE(processor->hasEventListener(QXKeyboardEvent::KEY_DOWN));
    EXPECT_FALSE(processor->hasEventListener(QXMouseEvent::MOUSE_DOWN));
    // Keys and presses after it reach nothing (ASan watches the memory).
    type("c");
    press(500, 500);
}

// Disposing clears the focus only: the input tells nobody of its edit and
// shows no placeholder on its way out (the release above still happens).
TEST_F(TextInput, DisposingTheFocusedInputSendsNoEvent)
{
    QXTextInput* input = focused();
    input->addEventListener(QXUIEvent::CHANGE_TXT, QXFunction::fromFunction(&logEvent));
    type("ab\b\b");
    platform.ime = true;
    input->dispose();
    EXPECT_TRUE(eventLog().empty());
    EXPECT_FALSE(input->isDefault());
    EXPECT_EQ(QXTextInput::getTextInput(), nullptr);
    EXPECT_EQ(QXTextInput::getCaretTimer(), nullptr);
    EXPECT_FALSE(platform.ime);
    root->removeChild(input, true);
}

// GBK's second bytes run from 0x40 to 0xFE: 這 is DF 40, 說 D5 66, 乗 81 5C.
// Whatever the second byte looks like, the caret, deletion, selection and
// the alphabet-only filter take the character whole.
TEST_F(TextInput, SecondBytesBelow0x80StayWithTheirLeadByte)
{
    const std::string zhe = "\xDF\x40", shuo = "\xD5\x66", cheng = "\x81\x5C";
    QXTextInput* input = focused();
    type("a" + zhe + shuo + cheng);
    EXPECT_EQ(input->getTitleText(), "a" + zhe + shuo + cheng);
    type("\b");
    EXPECT_EQ(input->getTitleText(), "a" + zhe + shuo);
    key(kLeft);
    EXPECT_EQ(QXTextField::sSelectIndex, 3);
    type("\b");
    EXPECT_EQ(input->getTitleText(), "a" + shuo);
    key(kRight);
    EXPECT_EQ(QXTextField::sSelectIndex, 3);
    key(kLeft);
    key(kLeft);
    EXPECT_EQ(QXTextField::sSelectIndex, 0);
    // A selection ending inside a character takes none of it.
    input->setTitleText(zhe + zhe + zhe);
    input->setSelectIndex(2, 5);
    ctrl('c');
    EXPECT_EQ(platform.clipboard, zhe);
    // Pasted into an alphabet-only input, double-byte characters go whole.
    QXTextInput* alphabet = addInput<QXTextInput>("abc", 10, 40, 200, 20);
    alphabet->setAlphabet(true);
    alphabet->setTextInput(0);
    platform.clipboard = "x" + zhe + shuo + "y\xD6";
    ctrl('v');
    EXPECT_EQ(alphabet->getTitleText(), "xy");
}

// A caret placed inside a double-byte character goes to its start, also
// after the text changed to one of the same length whose pairs fall
// elsewhere (the starts known for the old text must not answer).
TEST_F(TextInput, ACaretPlacedInsideACharacterGoesToItsStart)
{
    QXTextInput* input = focused();
    std::string run;
    for (int i = 0; i < 200; ++i)
        run += kNi;
    const struct {
        const char* what;
        std::string text;
        int placed, caret;
    } cases[] = {
        {"pairs from the start, inside one", run + "a", 301, 300},
        {"pairs from the start, on one", run + "a", 300, 300},
        {"pairs after a byte, inside one", "a" + run, 300, 299},
        {"pairs after a byte, on one", "a" + run, 301, 301},
        {"past the end", "a" + run, 1000, 401},
        {"the second byte of the last pair", run, 399, 398},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        input->setTitleText(c.text);
        input->setTextInput(c.placed);
        EXPECT_EQ(QXTextField::sSelectIndex, c.caret);
        EXPECT_EQ(QXTextField::sSelectIndexEnd, c.caret);
    }
}

// Placing the caret in a long run of double-byte text costs the same
// however long the run is before it: the character's start is not found
// by walking the run back to its first byte.
TEST_F(TextInput, PlacingTheCaretCostsTheSameInARunOfNAnd4NCharacters)
{
    constexpr int kBatch = 48;
    auto build = [this](const char* name, int characters) {
        QXTextInput* input = addInput<QXTextInput>(name, 10, 10, 200, 20);
        std::string run;
        for (int i = 0; i < characters; ++i)
            run += kNi;
        // Focused first: an input without the focus shows its placeholder.
        input->setTextInput(0);
        input->setTitleText(run);
        return input;
    };
    auto formsOf = [](QXTextInput* input) {
        const int size = static_cast<int>(input->getTitleText().size());
        std::vector<costatscale::Form> forms;
        for (const int at : {size - 1, size / 2 + 1}) {
            forms.push_back({"inside the character at " + std::to_string(at * 100 / size) + "%", [input, at] {
                                 for (int k = 0; k < kBatch; ++k)
                                     input->setTextInput(at);
                                 ASSERT_EQ(QXTextField::sSelectIndex, at - 1);
                             }});
        }
        return forms;
    };
    QXTextInput* small = build("small", 2048);
    QXTextInput* large = build("large", 4 * 2048);
    costatscale::expectFlat(formsOf(small), formsOf(large));
}

TEST_F(TextInput, PressesInsideKeepAndOutsideReleaseTheFocus)
{
    QXTextInput* input = addInput<QXTextInput>("in", 10, 10, 200, 20);
    input->setTitleText("abcdef");
    input->setDefault(false);
    frame();
    // Font size 12: a byte is 6 pixels; the text starts at the field's
    // image offset.
    const float textLeft = input->getTitle()->offsetX;
    press(10 + static_cast<int>(textLeft) + 6 * 3 + 4, 15);
    EXPECT_EQ(QXTextInput::getTextInput(), input);
    EXPECT_EQ(QXTextField::sSelectIndex, 4) << "the right half of a cell puts the caret after it";
    press(10 + 190, 15);
    EXPECT_EQ(QXTextInput::getTextInput(), input);
    EXPECT_EQ(QXTextField::sSelectIndex, 6);
    press(400, 400);
    EXPECT_EQ(QXTextInput::getTextInput(), nullptr);
}

TEST_F(TextInput, SelectionHidesTheCaretAndShowsOneHighlight)
{
    QXTextInput* input = focused();
    type("abcd");
    ASSERT_NE(QXTextInput::getCaret(), nullptr);
    EXPECT_TRUE(QXTextInput::getCaret()->visible);
    input->setSelectIndex(2, -1);
    EXPECT_FALSE(QXTextInput::getCaret()->visible);
    EXPECT_EQ(QXTextInput::getCaretTimer(), nullptr);
    ASSERT_EQ(QXTextInput::getSelectCount(), 1);
    EXPECT_EQ(QXTextInput::getSelectImage(0)->getWidth(), 12.0f);
    key(kLeft);
    EXPECT_TRUE(QXTextInput::getCaret()->visible);
    EXPECT_EQ(QXTextInput::getSelectCount(), 0);
    EXPECT_EQ(QXTextField::sSelectIndex, 1) << "the step starts from the anchor";
    EXPECT_EQ(QXTextField::sSelectIndexEnd, 1);
}

// A CHANGE_TXT listener of the input losing the focus deletes an input
// that is in the middle of a call: the call stops there (ASan watches).
TEST_F(TextInput, AnInputDeletedByAChangeListenerIsLeftAlone)
{
    enum class Action { SetEditable, FocusAnother, PressAnother, TabAway };
    struct Case {
        Action action;
        bool deleteFirst;
        const char* label;
    };
    const Case cases[] = {
        {Action::SetEditable, true, "made read-only while focused"},
        {Action::FocusAnother, false, "the input taking the focus"},
        {Action::PressAnother, false, "the input pressed"},
        {Action::TabAway, true, "the input left by Tab"},
    };
    for (const Case& c : cases) {
        QXTextInput* first = addInput<QXTextInput>("first", 10, 10, 100, 20);
        QXTextInput* second = addInput<QXTextInput>("second", 10, 40, 100, 20);
        first->setTextInput(0);
        type("x");
        first->addEventListener(QXUIEvent::CHANGE_TXT, QXFunction::fromFunction(&deleteDoomed));
        gDoomed = c.deleteFirst ? first : second;
        switch (c.action) {
        case Action::SetEditable:
            first->setEditable(false);
            break;
        case Action::FocusAnother:
            second->setTextInput(0);
            break;
        case Action::PressAnother:
            mouse(QXMouseEvent::MOUSE_DOWN, 20, 50);
            mouse(QXMouseEvent::MOUSE_UP, 20, 50);
            break;
        case Action::TabAway:
            type("\t");
            break;
        }
        EXPECT_EQ(gDoomed, nullptr) << c.label << ": the listener ran";
        EXPECT_EQ(QXTextInput::getTextInput(), nullptr) << c.label;
        QXTextInput* survivor = c.deleteFirst ? second : first;
        ASSERT_EQ(root->children.size(), 1u) << c.label;
        EXPECT_EQ(root->children[0], survivor) << c.label;
        root->removeChild(survivor, true);
        delete survivor;
    }
}

// A drag selects from the anchor; one whose end stays on the anchor, even
// past the text's side, neither selects nor starts the scrolling.
TEST_F(TextInput, ADragEndingOnTheAnchorStartsNoScrolling)
{
    struct Case {
        int anchor;
        int stageX;
        bool scrolls;
    };
    // The input spans stage x 10 to 210; "abcdefghij" is 6 pixels a byte.
    const Case cases[] = {
        {0, 2, false}, {3, 2, true}, {10, 260, false}, {4, 260, true}, {0, 40, false},
    };
    QXTextInput* input = addInput<QXTextInput>("in", 10, 10, 200, 20);
    input->setTitleText("abcdefghij");
    input->setDefault(false);
    frame();
    for (const Case& c : cases) {
        mouse(QXMouseEvent::MOUSE_DOWN, 15, 15);
        ASSERT_EQ(QXTextInput::getTextInput(), input);
        input->setTextInput(c.anchor);
        QXMouseEvent drag;
        drag.init(uiStage(), QXMouseEvent::MOUSE_MOVE);
        drag.stageX = c.stageX;
        drag.stageY = 15;
        drag.leftButton = true;
        uiStage()->dispatch(&drag);
        EXPECT_EQ(QXTextInput::getDragScroll() != nullptr, c.scrolls) << c.anchor << " to " << c.stageX;
        EXPECT_EQ(QXTextInput::getSelectCount(), QXTextField::sSelectIndexEnd != c.anchor ? 1 : 0) << c.anchor;
        mouse(QXMouseEvent::MOUSE_UP, c.stageX, 15);
        EXPECT_EQ(QXTextInput::getDragScroll(), nullptr);
    }
}

}  // namespace
