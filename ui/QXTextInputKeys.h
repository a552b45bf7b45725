#pragma once

#include <string>

class QXTextInput;

// The editing keys that the one-line input and the text area handle alike,
// with their clipboard: Ctrl+X (a cut, or Backspace without a selection),
// Backspace, Ctrl+A, Ctrl+C, Ctrl+V, and Ctrl+Z and Ctrl+Y while the input
// keeps records. Each widget tests its own keys (Tab, Enter, Esc) first.
class QXTextInputKeys {
public:
    enum class Outcome {
        // Not an editing key: the widget goes on with it.
        Other,
        // Handled: the widget's afterInput follows.
        Done,
        // An editing key that changed nothing and is not reported (a paste
        // of nothing, undo or redo without records).
        Ignored,
    };

    // The control character c typed into input, whose selection spans
    // selLen bytes.
    static Outcome handle(QXTextInput& input, int c, int selLen);
    // The platform's clipboard text; empty when it holds none.
    static std::string clipboardText();
    // Bytes start to end of text onto the platform's clipboard.
    static void copy(const std::string& text, int start, int end);
};
