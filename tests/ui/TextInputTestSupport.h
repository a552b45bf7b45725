// The keyboard side of the widget tests: an input processor the focused
// input listens on, a platform whose clipboard and IME switch are plain
// values, and helpers that type as the window procedure reports keys.
#pragma once

#include <memory>
#include <string>

#include "UITestSupport.h"
#include "core/QXKeyboardEvent.h"
#include "platform/input/QXTouchProcessor.h"
#include "platform/win32/QXPlatform.h"
#include "platform/win32/Win32Platform.h"
#include "ui/QXTextInput.h"

class FakePlatform : public QXPlatform {
public:
    void setImeEnabled(bool enable) override { ime = enable; }
    void setClipboard(const char* text) override { clipboard = text ? text : ""; }
    // The clipboard read may give no text at all.
    const char* getClipboard() override { return nullClipboard ? nullptr : clipboard.c_str(); }
    const char* convert(const char* text, bool) override { return text; }
    // The stage's clock keeps running as with the real platform.
    int getSystemTime() override { return Win32Platform::shared().getSystemTime(); }

    bool ime = false;
    bool nullClipboard = false;
    std::string clipboard;
};

class TextInputTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        mSavedPlatform = QXPlatform::instance;
        QXPlatform::instance = &platform;
        processor = std::make_unique<QXTouchProcessor>();
    }
    void TearDown() override
    {
        QXTextInput::releaseTextInput();
        UITest::TearDown();
        processor.reset();
        QXPlatform::instance = mSavedPlatform;
    }

    // Each character as its own KEY_CODE event; a GBK pair is one.
    void type(const std::string& text)
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            std::size_t n = (static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size()) ? 2 : 1;
            charCode(text.substr(i, n));
            i += n - 1;
        }
    }
    void charCode(const std::string& text)
    {
        QXKeyboardEvent event;
        event.init(processor.get(), QXKeyboardEvent::KEY_CODE);
        event.charText = text.c_str();
        processor->dispatch(&event);
    }
    // Ctrl with a letter: the control character the window reports.
    void ctrl(char letter) { charCode(std::string(1, static_cast<char>(letter - 'a' + 1))); }
    void key(int code)
    {
        QXKeyboardEvent down;
        down.init(processor.get(), QXKeyboardEvent::KEY_DOWN);
        down.keyCode = code;
        processor->dispatch(&down);
        QXKeyboardEvent up;
        up.init(processor.get(), QXKeyboardEvent::KEY_UP);
        up.keyCode = code;
        processor->dispatch(&up);
    }
    // A press as the input code reports it: on the processor, then routed
    // through the stage.
    void press(int x, int y, bool ctrlKey = false)
    {
        QXMouseEvent event;
        event.init(processor.get(), QXMouseEvent::MOUSE_DOWN);
        event.stageX = x;
        event.stageY = y;
        event.ctrlKey = ctrlKey;
        processor->dispatch(&event);
        QXMouseEvent routed;
        routed.init(uiStage(), QXMouseEvent::MOUSE_DOWN);
        routed.stageX = x;
        routed.stageY = y;
        routed.ctrlKey = ctrlKey;
        uiStage()->dispatch(&routed);
        mouse(QXMouseEvent::MOUSE_UP, x, y);
    }
    template <class T>
    T* addInput(const char* name, float px, float py, float w, float h)
    {
        T* input = T::createObj();
        input->setName(name);
        input->setWidth(w);
        input->setHeight(h);
        input->setPositionX(px);
        input->setPositionY(py);
        input->initWithEmpty();
        root->addChild(input, -1);
        return input;
    }

    FakePlatform platform;
    std::unique_ptr<QXTouchProcessor> processor;

private:
    QXPlatform* mSavedPlatform = nullptr;
};
