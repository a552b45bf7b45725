/*
 * Turns the control characters typed into a text input into edits of that input and into reads and
 * writes of the platform's clipboard, and answers with an outcome that tells the widget whether to
 * go on with the key.
 */
#include "ui/QXTextInputKeys.h"

#include "platform/win32/QXPlatform.h"
#include "ui/QXTextInput.h"

QXTextInputKeys::Outcome QXTextInputKeys::handle(QXTextInput& input, int c, int selLen)
{
    switch (c) {
    case 24:
        if (selLen > 0)
            input.copySelection();
        // deleteText runs with or without a selection, so the copy has to come first, while the
        // selected text is still there.
        input.deleteText();
        return Outcome::Done;
    case 8:
        input.deleteText();
        return Outcome::Done;
    case 1:
        if (!input.mTitleText.empty())
            input.setSelectIndex(0, static_cast<int>(input.mTitleText.size()));
        return Outcome::Done;
    case 3:
        if (selLen > 0)
            input.copySelection();
        return Outcome::Done;
    case 22: {
        // The emptiness test sees the filtered text, so a clipboard whose characters are all
        // refused counts as a paste of nothing.
        const std::string pasted = input.filterInsertion(clipboardText());
        if (pasted.empty() && selLen == 0)
            return Outcome::Ignored;
        input.insertText(pasted);
        return Outcome::Done;
    }
    case 26:
    case 25:
        if (!input.mUseRecords)
            return Outcome::Ignored;
        input.undoRedo(c == 26);
        return Outcome::Done;
    default:
        return Outcome::Other;
    }
}

std::string QXTextInputKeys::clipboardText()
{
    // The platform's read may give no text at all.
    const char* text = QXPlatform::instance ? QXPlatform::instance->getClipboard() : nullptr;
    return text ? std::string(text) : std::string();
}

void QXTextInputKeys::copy(const std::string& text, int start, int end)
{
    // An empty or reversed range leaves the clipboard as it was; start must lie within text, since
    // substr throws beyond its end.
    if (end > start && QXPlatform::instance)
        QXPlatform::instance->setClipboard(
            text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)).c_str());
}
