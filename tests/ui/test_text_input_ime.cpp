// The focused input on the real window: the input method's pre-edit text
// (SDL's text-editing events through the IMM32 stand-in) changes nothing,
// its committed CJK string arrives as double-byte characters, and an
// alphabet-only input keeps the input method detached.
#include <gtest/gtest.h>

#include "tests/support/SdlEvents.h"

#include <SDL.h>

#include "core/QXScheduler.h"
#include "platform/input/Win32TouchProcessor.h"
#include "platform/win32/Win32Platform.h"
#include "platform/window/Win32Stage.h"
#include "ui/QXTextField.h"
#include "ui/QXTextInput.h"
#include "win32/Windows.h"

namespace {

class TextInputImeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QXPlatform::instance = &Win32Platform::shared();
        stage.createWindow();
        stage.init();
        processor.init(&stage);
        stage.pumpMessages();
        input = QXTextInput::createObj();
        input->setWidth(200);
        input->setHeight(20);
        input->initWithEmpty();
        stage.addChild(input, -1);
    }
    void TearDown() override
    {
        QXTextInput::releaseTextInput();
        stage.removeChild(input, true);
        // The release's listener check runs at the next tick.
        QXScheduler::instance()->advance(1.0f);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    Win32Stage stage;
    Win32TouchProcessor processor;
    QXTextInput* input = nullptr;
};

TEST_F(TextInputImeTest, CompositionThenCommitOfACjkString)
{
    HWND hwnd = stage.getWindow();
    input->setTextInput(0);
    EXPECT_NE(ImmGetContext(hwnd), nullptr) << "an ordinary input switches the input method on";
    pushEditing(hwnd, "zhongwen", 8);
    pushEditing(hwnd, "\xE4\xB8\xAD\xE6\x96\x87", 2);
    stage.pumpMessages();
    EXPECT_EQ(input->getTitleText(), "");
    // The commit: two characters, GBK D6D0 and CEC4, then a typed key.
    pushText(hwnd, "\xE4\xB8\xAD\xE6\x96\x87");
    pushText(hwnd, "!");
    stage.pumpMessages();
    EXPECT_EQ(input->getTitleText(), "\xD6\xD0\xCE\xC4!");
    EXPECT_EQ(QXTextField::sSelectIndex, 5);
    QXTextInput::releaseTextInput();
    EXPECT_EQ(ImmGetContext(hwnd), nullptr) << "releasing the focus switches it off";
}

TEST_F(TextInputImeTest, AlphabetInputKeepsTheInputMethodOff)
{
    HWND hwnd = stage.getWindow();
    Win32Platform::shared().setImeEnabled(false);
    input->setAlphabet(true);
    input->setTextInput(0);
    EXPECT_EQ(ImmGetContext(hwnd), nullptr);
    pushText(hwnd,
             "a\xE4\xB8\xAD"
             "b");
    stage.pumpMessages();
    EXPECT_EQ(input->getTitleText(), "ab");
}

// Ctrl with a letter reaches the input as its control character.
TEST_F(TextInputImeTest, CtrlLettersTypeControlCharacters)
{
    HWND hwnd = stage.getWindow();
    input->setUseRecords(true);
    input->setTextInput(0);
    pushText(hwnd, "abc");
    stage.pumpMessages();
    for (SDL_Scancode key : {SDL_SCANCODE_Z, SDL_SCANCODE_Z, SDL_SCANCODE_Y}) {
        SDL_Event event = {};
        event.type = SDL_KEYDOWN;
        event.key.windowID = SDL_GetWindowID(Win32Shim_GetSDLWindow(hwnd));
        event.key.keysym.scancode = key;
        event.key.keysym.mod = KMOD_LCTRL;
        SDL_PushEvent(&event);
    }
    stage.pumpMessages();
    EXPECT_EQ(input->getTitleText(), "ab");
}

}  // namespace
