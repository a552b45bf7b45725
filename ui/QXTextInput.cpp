/*
 * Implements the single-line text input: focus, caret, selection, typing, undo and horizontal
 * scrolling. At most one input holds the focus, so the caret, the timers, the listeners and the
 * selection indices are static state shared by the inputs. Events from the touch processor reach
 * static handlers that pass them to the focused input. Edits go through insertText or deleteText,
 * which clamp the selection, record the change, call replaceText, then scroll and restart the
 * blink. Dispatching an event may run a listener that deletes the input or moves the focus, so a
 * weak reference or the focus is checked before the code goes on.
 */
#include "ui/QXTextInput.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/QXEvent.h"
#include "core/QXFunctionCall.h"
#include "core/QXKeyboardEvent.h"
#include "core/QXMouseEvent.h"
#include "core/QXScheduler.h"
#include "core/QXUIEvent.h"
#include "core/QXXML.h"
#include "core/ScriptNumber.h"
#include "display/QXImage.h"
#include "display/QXStage.h"
#include "platform/input/QXTouchProcessor.h"
#include "platform/win32/QXPlatform.h"
#include "render/QXBitmapData.h"
#include "render/QXTextFormat.h"
#include "ui/QXTextField.h"
#include "ui/QXTextInputKeys.h"
#include "ui/QXUIManager.h"
#include "win32/AnsiText.h"

QX_DEFINE_TYPE_SIZED(QXTextInput, QXComponent, 560)

QXWeakRef<QXTextInput> QXTextInput::sTextInput;
QXWeakRef<QXTextField> QXTextInput::sInputField;
// One caret image serves every input. The first focus makes it, later ones recolour it and size it
// again, and render draws it for the focused input.
QXImage* QXTextInput::sCaret = nullptr;
QXWeakRef<QXFunctionCall> QXTextInput::sCaretTimer;
QXWeakRef<QXFunctionCall> QXTextInput::sKeyRepeat;
QXWeakRef<QXFunctionCall> QXTextInput::sDragScroll;
// A pool of highlight images that selectImage fills on demand. sSelectCount tells how many of them
// the present selection uses, so hiding it frees nothing.
std::vector<QXImage*>* QXTextInput::sSelectImages = nullptr;
int QXTextInput::sSelectCount = 0;
bool QXTextInput::sSelectShown = false;
bool QXTextInput::sDragScrolling = false;
// The processor that holds the press handler, and below it the one that holds the key handlers.
// takeFocus compares them with the current processor so that a handler is not added twice.
QXWeakRef<QXTouchProcessor> QXTextInput::sPressListening;
QXWeakRef<QXTouchProcessor> QXTextInput::sKeysListening;
// The pending zero-delay call to dropKeyListeners. While it is set, a further release schedules no
// second one.
QXWeakRef<QXFunctionCall> QXTextInput::sKeysCheck;
// Set while repeatTick runs, so that stopCall can tell the call now executing from one it may
// delete.
QXFunctionCall* QXTextInput::sFiringCall = nullptr;

namespace {

constexpr int kBlinkMs = 500;
// A held arrow key moves once at the press, again after 500 ms, and from then on every 50 ms,
// about twenty steps a second.
constexpr int kRepeatDelayMs = 500;
constexpr int kRepeatMs = 50;
constexpr int kDragScrollMs = 50;
constexpr int kKeyLeft = 203;
constexpr int kKeyRight = 205;

// Packs a small integer into the scheduler's pointer argument, so no memory has to be owned by the
// call. argCode reverses it, and the pointer must not be dereferenced.
void* codeArg(int code)
{
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(code));
}

int argCode(void* arg)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(arg));
}

// Without a platform the text comes back as it is. A null conversion result becomes an empty
// string, because a std::string may not be built from a null pointer.
std::string convertText(const std::string& text, bool fromUtf8)
{
    QXPlatform* platform = QXPlatform::instance;
    if (!platform)
        return text;
    const char* converted = platform->convert(text.c_str(), fromUtf8);
    return converted ? std::string(converted) : std::string();
}

// The event lives on the stack and is gone when dispatch returns. A listener may delete the
// target, so a caller that still needs it must hold a weak reference across this call.
void dispatchPlain(QXEventDispatcher* target, int type)
{
    QXEvent event(target, type);
    target->dispatch(&event);
}

// Drops every double-byte character (lead byte and the byte after it) and
// every byte that is no character of its own.
std::string singleBytesOnly(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Win32Shim_CharSize(text, i);
        // The size alone is not enough: a stray byte of 0x80 or more can count as one byte long
        // and is dropped too. In GBK, 'a', 0xD6, 0xD0, 'b' becomes "ab".
        if (n == 1 && static_cast<unsigned char>(text[i]) < 0x80)
            out += text[i];
        i += n;
    }
    return out;
}

}  // namespace

QXTextInput::QXTextInput()
{
    mIsTextInput = true;
    // GBK for the placeholder "please type..." in Chinese.
    mDefaultText = "\xC7\xEB\xCA\xE4\xC8\xEB...";
}

QXTextInput::~QXTextInput()
{
    // untilFreed: a script's delete inside a callback has already made the
    // weak reference read null, and this input must still give the focus up.
    // Nothing may be dispatched on an object being destroyed.
    if (sTextInput.untilFreed() == this)
        dropFocusQuietly();
}

// Gives up the focus before the base class detaches the component, while the title field and the
// flags that dropFocusQuietly reads are still whole.
void QXTextInput::detachForDelete()
{
    if (sTextInput.untilFreed() == this)
        dropFocusQuietly();
    QXComponent::detachForDelete();
}

void QXTextInput::dispose()
{
    // An input on its way out tells nobody of its text (no CHANGE_TXT) and
    // shows no placeholder; what the focus holds in the program (timers,
    // listeners, the input method) is still given back.
    if (sTextInput.untilFreed() == this)
        dropFocusQuietly();
    sInputField.reset();
    QXComponent::dispose();
}

// Clears sTextInput before calling releaseTextInput, which then skips its block for a focused
// input: no placeholder is set and no CHANGE_TXT goes out. That block would also have turned the
// input method off, so it is done here first, for inputs that had it on.
void QXTextInput::dropFocusQuietly()
{
    if (!mIsAlphabet && !mIsPassword)
        setImeEnabled(false);
    mTextChanged = false;
    sTextInput.reset();
    sInputField.reset();
    // With no input focused this only stops the timers and lets the key
    // listeners go.
    releaseTextInput();
}

// ---- Geometry ----

int QXTextInput::fontSize() const
{
    QXTextField* title = field();
    return title ? const_cast<QXTextField*>(title)->getTextFormat().size : QXTextFormat().size;
}

// The width of a double-byte character. A byte takes half of it, which is why positions are
// computed as cell * index / 2. At size 12 a plain cell is 12 pixels and a byte 6; a bold one is
// 14 and 7.
int QXTextInput::cellWidth() const
{
    int size = fontSize();
    QXTextField* title = field();
    bool bold = title && title->getTextFormat().bold;
    return (QXTextFormat::SHOW_BOLD || bold) ? size + 2 : size;
}

void QXTextInput::fitTitleText(std::string& text) const
{
    // The index recognises a text by its size alone, so a different text of the same length would
    // pass for the old one unless the index is forgotten here.
    mCharStarts.forget();
    const int limit = maxTextLength();
    // A negative limit leaves the text uncut. Otherwise the cut moves back to a character start:
    // with a limit of 5 and a double-byte character in bytes 4 and 5, the text is cut to 4 bytes
    // rather than left with half a character.
    if (limit >= 0 && text.size() > static_cast<std::size_t>(limit))
        text.resize(static_cast<std::size_t>(snapIndex(text, limit)));
}

QXPoint QXTextInput::rootPoint() const
{
    QXPoint point;
    getGlobalPoint(QXUIManager::getRoot(), &point);
    return point;
}

// Moves an index back to the start of the character it falls in, so that an edit cannot split a
// double-byte character. In 'a' followed by a two-byte character, index 2 becomes 1. Zero and
// negative values come back unchanged, so callers clamp first.
int QXTextInput::snapIndex(const std::string& text, int index)
{
    if (index <= 0)
        return index;
    return static_cast<int>(Win32Shim_CharStart(text, static_cast<std::size_t>(index)));
}

// As snapIndex, but for the input's own text through the index of character starts. The sync
// rebuilds it after a forget or a change of size; otherwise the lookup is a binary search and a
// short walk, however long the text.
int QXTextInput::snapInText(int index) const
{
    mCharStarts.sync(mTitleText);
    return mCharStarts.charStart(mTitleText, index);
}

int QXTextInput::charBeforeInText(int index) const
{
    mCharStarts.sync(mTitleText);
    return mCharStarts.charBefore(mTitleText, index);
}

int QXTextInput::charBefore(const std::string& text, int index)
{
    if (index <= 0)
        return 0;
    return static_cast<int>(Win32Shim_CharBefore(text, static_cast<std::size_t>(index)));
}

// index must be a character start, or the size is read from the middle of a character. Callers
// check that it lies before the end of the text.
int QXTextInput::charAfter(const std::string& text, int index)
{
    if (index < 0)
        return 0;
    return index + static_cast<int>(Win32Shim_CharSize(text, static_cast<std::size_t>(index)));
}

// The selection indices are static and may be left over from another input or from a longer text.
// They are clamped to this text first and then moved to character starts, so the substr and
// replace calls that follow stay in range.
void QXTextInput::clampSelectionInText() const
{
    const int length = static_cast<int>(mTitleText.size());
    QXTextField::sSelectIndex = snapInText(std::clamp(QXTextField::sSelectIndex, 0, length));
    QXTextField::sSelectIndexEnd = snapInText(std::clamp(QXTextField::sSelectIndexEnd, 0, length));
}

void QXTextInput::clampSelection(const std::string& text)
{
    const int length = static_cast<int>(text.size());
    QXTextField::sSelectIndex = snapIndex(text, std::clamp(QXTextField::sSelectIndex, 0, length));
    QXTextField::sSelectIndexEnd = snapIndex(text, std::clamp(QXTextField::sSelectIndexEnd, 0, length));
}

float QXTextInput::getTitleOffsetX() const
{
    QXTextField* title = field();
    return title ? title->getTextOffsetX() : 0.0f;
}

float QXTextInput::getTitleOffsetY() const
{
    QXTextField* title = field();
    return title ? title->getTextOffsetY() : 0.0f;
}

void QXTextInput::setOffsetX(float value)
{
    if (QXTextField* title = field())
        title->setTextOffset(value, title->getTextOffsetY());
}

void QXTextInput::setOffsetY(float value)
{
    if (QXTextField* title = field())
        title->setTextOffset(title->getTextOffsetX(), value);
}

// Turns a pixel position into a byte index, half a cell a byte. With a cell of 12 and the title at
// 3, x = 31 gives 28 / 6 = 4.67: index 4, or 5 when rounding. The result is then moved back to a
// character start. The lower bound of 1 on half a cell prevents a division by zero.
int QXTextInput::indexAtX(float x, bool round) const
{
    QXTextField* title = field();
    const std::string& text = mTitleText;
    int half = std::max(1, cellWidth() / 2);
    float q = (x - (title ? title->offsetX : 0.0f)) / static_cast<float>(half);
    int i = ScriptNumber::toInteger<int>(q);
    if (round && q - static_cast<float>(i) >= 0.5f)
        ++i;
    return snapIndex(text, std::clamp(i, 0, static_cast<int>(text.size())));
}

// ---- Script-visible settings ----

void QXTextInput::clearRecords()
{
    mUndoRecords.clear();
    mRedoRecords.clear();
}

// The byte bound handed to each push on a record stack: twice the text limit plus 64 KiB, with a
// negative limit counted as zero. A limit of 100 gives 65736 bytes. Undo and redo are each bounded
// by it separately.
std::size_t QXTextInput::maxRecordBytes() const
{
    return 2 * static_cast<std::size_t>(std::max(0, maxTextLength())) + 64 * 1024;
}

// For the focused input the input method follows at once. Without the focus just the flag changes,
// and takeFocus reads it later.
void QXTextInput::setAlphabet(bool on)
{
    if (on != mIsAlphabet && sTextInput.get() == this)
        setImeEnabled(!on);
    mIsAlphabet = on;
}

void QXTextInput::setPassword(bool on)
{
    QXTextField* title = field();
    // The placeholder is shown readable even in a password input, so the field is left unmasked
    // while it stands. The flag is stored below, and setDefault(false) masks the field when the
    // placeholder goes.
    if (title && title->isPassword() != on && !mShowDefault)
        title->setPassword(on);
    if (on != mIsPassword && sTextInput.get() == this)
        setImeEnabled(!on);
    mIsPassword = on;
}

void QXTextInput::setEditable(bool on)
{
    if (on != mIsEditable && sTextInput.get() == this) {
        // The release tells CHANGE_TXT listeners, which may delete this input.
        QXWeakRef<QXTextInput> self(this);
        releaseTextInput();
        if (!self)
            return;
    }
    mIsEditable = on;
}

// Switches the colours and the masking between placeholder and real text, but not the text itself:
// the caller sets that, as takeFocus does by emptying it first.
void QXTextInput::setDefault(bool on)
{
    if (QXTextField* title = field()) {
        // setTextColor replaces the background and the unshadow flag as well, and leaving them out
        // would reset them to 0 and false. The field's present values are therefore handed back.
        const QXTextFormat& format = title->getTextFormat();
        if (on) {
            title->setTextColor(mDefaultColor, mDefaultShadow, format.bkColor, format.unshadow);
            title->setPassword(false);
        } else {
            title->setTextColor(mTitleColor, mTitleShadow, format.bkColor, format.unshadow);
            if (mIsPassword && !title->isPassword())
                title->setPassword(true);
        }
    }
    mShowDefault = on;
}

void QXTextInput::setDefaultText(const std::string& text, unsigned int color, unsigned int shadow)
{
    mDefaultColor = color;
    mDefaultShadow = shadow;
    mDefaultText = text;
    if (!mShowDefault)
        return;
    setTitleText(text);
    if (QXTextField* title = field()) {
        const QXTextFormat& format = title->getTextFormat();
        title->setTextColor(color, shadow, format.bkColor, format.unshadow);
    }
}

void QXTextInput::showDefaultText()
{
    // A text the user or the program has set is kept. A placeholder already on show passes this
    // test, so a changed mDefaultText replaces the old one.
    if (!mTitleText.empty() && !mShowDefault)
        return;
    setTitleText(mDefaultText);
    if (QXTextField* title = field()) {
        const QXTextFormat& format = title->getTextFormat();
        title->setTextColor(mDefaultColor, mDefaultShadow, format.bkColor, format.unshadow);
        title->setPassword(false);
    }
    mShowDefault = true;
}

// ---- Component operations ----

bool QXTextInput::initWithEmpty()
{
    showDefaultText();
    return true;
}

bool QXTextInput::copyFrom(QXComponent* other)
{
    // The type check guards the cast. From another kind of component just the parts that
    // QXComponent copies are taken, and this input keeps its own placeholder.
    if (other && other->isTypeAs(&QXTextInput::sType)) {
        auto* input = static_cast<QXTextInput*>(other);
        mDefaultText = input->mDefaultText;
        mDefaultColor = input->mDefaultColor;
    }
    // A RESIZE listener of the copy may delete this input.
    QXWeakRef<QXTextInput> self(this);
    const bool whole = QXComponent::copyFrom(other);
    if (!self)
        return false;
    // Comes after the base copy because the placeholder fills an empty text and must not hide one
    // that was copied.
    showDefaultText();
    return whole;
}

void QXTextInput::saveXML(QXXML* xml)
{
    if (!xml)
        return;
    xml->set("defaultText", convertText(mDefaultText, false));
    // The colour goes through a signed integer: 0xFF000000 is written as a negative number, and
    // the cast back in initWithXML restores the same bits.
    xml->setInt("defaultColor", static_cast<int>(mDefaultColor));
    QXComponent::saveXML(xml);
}

bool QXTextInput::initWithXML(QXXML* xml)
{
    // A null document counts as success and leaves the input as it was, without setting the
    // placeholder.
    if (!xml)
        return true;
    mDefaultText = convertText(xml->get("defaultText"), true);
    mDefaultColor = static_cast<unsigned int>(xml->getInt("defaultColor"));
    QXWeakRef<QXTextInput> self(this);
    const bool whole = QXComponent::initWithXML(xml);
    if (!self)
        return false;
    showDefaultText();
    return whole;
}

void QXTextInput::setTitleColor(unsigned int color, unsigned int shadow, unsigned int bkColor, bool unshadow)
{
    // An input keeps only the colour and the shadow: the placeholder and the
    // focus restore those two and leave the field's background alone.
    mTitleColor = color;
    mTitleShadow = shadow;
    // While the placeholder is on show the new colours are just remembered; setDefault(false)
    // applies them at the next focus.
    if (!mShowDefault) {
        if (QXTextField* title = field())
            title->setTextColor(color, shadow, bkColor, unshadow);
    }
    // The caret follows the text colour of the focused input. The colour is split into channels
    // from 0 to 1: 0xFF8000 gives 1.0, about 0.5 and 0.
    if (sTextInput.get() == this && sCaret)
        sCaret->setColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f);
}

// ---- Focus ----

void QXTextInput::setImeEnabled(bool on)
{
    if (QXPlatform* platform = QXPlatform::instance)
        platform->setImeEnabled(on);
}

// Makes this input the focused one: the previous holder is released first, then the text, the
// input method, the listeners and the caret are set up. Returns false when a listener deleted this
// input during that release, and the caller must then touch no member.
bool QXTextInput::takeFocus()
{
    // The previous holder's CHANGE_TXT may reach a listener that deletes
    // this input.
    QXWeakRef<QXTextInput> self(this);
    releaseTextInput();
    if (!self)
        return false;
    // The title field carries the text and the caret geometry: it exists
    // from the focus on.
    if (!field())
        setTitleText(mTitleText);
    sTextInput = this;
    sInputField = field();
    if (!mIsAlphabet && !mIsPassword)
        setImeEnabled(true);
    // The placeholder is no text of the user's. It is emptied before the caret is placed, so
    // indices count from real text, and setDefault then brings back the title colours and the
    // masking.
    if (mShowDefault) {
        setTitleText(std::string());
        setDefault(false);
    }
    QXTouchProcessor* input = QXTouchProcessor::instance();
    if (input && sPressListening.get() != input) {
        input->addEventListener(QXMouseEvent::MOUSE_DOWN, QXFunction::fromFunction(&QXTextInput::onPressOutside));
        sPressListening = input;
    }
    if (!sCaretTimer)
        blinkRestart();
    // Made once for the program: a white pixel set to a width of 1, which each focus colours and
    // stretches to the font height plus 2.
    if (!sCaret) {
        sCaret = whiteImage();
        if (sCaret)
            sCaret->setWidth(1.0f);
    }
    if (QXImage* caret = sCaret) {
        caret->setColor(((mTitleColor >> 16) & 0xFF) / 255.0f, ((mTitleColor >> 8) & 0xFF) / 255.0f,
                        (mTitleColor & 0xFF) / 255.0f);
        caret->setHeight(static_cast<float>(fontSize() + 2));
        caret->visible = true;
    }
    // After a quick change of focus the handlers may still be attached, since releaseTextInput
    // removes them through a delayed call. A new processor gets them afresh.
    if (input && sKeysListening.get() != input) {
        input->addEventListener(QXKeyboardEvent::KEY_DOWN, QXFunction::fromFunction(&QXTextInput::onKeyDown));
        input->addEventListener(QXKeyboardEvent::KEY_UP, QXFunction::fromFunction(&QXTextInput::onKeyUp));
        input->addEventListener(QXKeyboardEvent::KEY_CODE, QXFunction::fromFunction(&QXTextInput::onKeyCode));
        sKeysListening = input;
    }
    return true;
}

void QXTextInput::setTextInput(int caretIndex)
{
    if (!mIsEditable)
        return;
    // An input that already has the focus is not released and taken again, which would send
    // CHANGE_TXT and reset the scroll; just the caret starts blinking anew.
    if (sTextInput.get() == this)
        blinkRestart();
    else if (!takeFocus())
        return;
    // Taking the focus runs code that can move it on to another input. The shared indices then
    // belong to that one and must not be overwritten.
    if (sTextInput.get() != this)
        return;
    int index = snapInText(std::clamp(caretIndex, 0, static_cast<int>(mTitleText.size())));
    QXTextField::sSelectIndex = QXTextField::sSelectIndexEnd = index;
    updateInputPosition();
    mDragSelect = true;
    afterInput();
}

void QXTextInput::releaseTextInput()
{
    if (QXTextInput* input = sTextInput.get()) {
        QXWeakRef<QXTextInput> held(input);
        if (input->mTitleText.empty())
            input->showDefaultText();
        // The horizontal scroll goes back to the start of the text, while the vertical offset is
        // kept.
        if (QXTextField* title = input->field())
            title->setTextOffset(0.0f, title->getTextOffsetY());
        if (!input->mIsAlphabet && !input->mIsPassword)
            setImeEnabled(false);
        // The focus is gone before anyone hears of the change: a listener
        // that focuses another input is not undone below.
        sTextInput.reset();
        sInputField.reset();
        if (input->mTextChanged) {
            // Cleared before the dispatch, so a listener that focuses and releases this input
            // again does not hear of the same change twice. After the dispatch the input may be
            // gone and is not touched any more.
            input->mTextChanged = false;
            dispatchPlain(input, QXUIEvent::CHANGE_TXT);
        }
    }
    stopCall(sKeyRepeat);
    stopCall(sCaretTimer);
    // A CHANGE_TXT listener may have focused another input. The caret, the selection and the
    // listeners are then in use by that one and stay.
    if (sTextInput)
        return;
    // A drag that outlives the focus has nothing left to scroll.
    stopCall(sDragScroll);
    sDragScrolling = false;
    if (QXImage* caret = sCaret)
        caret->visible = false;
    hideSelection();
    if (sKeysCheck || (!sKeysListening && !sPressListening))
        return;
    // The removal waits for the scheduler's next turn. When the focus moves from one input to
    // another, dropKeyListeners finds the new one and leaves the handlers in place. With no
    // scheduler they are removed at once.
    if (QXScheduler* scheduler = QXScheduler::instance())
        sKeysCheck = scheduler->delayCall(QXFunction::fromFunction(&QXTextInput::dropKeyListeners), 0, nullptr);
    else
        dropKeyListeners(nullptr);
}

void QXTextInput::dropKeyListeners(void*)
{
    // The call has fired, so its slot is emptied even if the focus is back; otherwise the next
    // release would take it as still pending.
    sKeysCheck.reset();
    if (sTextInput)
        return;
    // With nothing focused a press outside has nothing to release either.
    if (QXTouchProcessor* pressed = sPressListening.get())
        pressed->removeEventListener(QXMouseEvent::MOUSE_DOWN, QXFunction::fromFunction(&QXTextInput::onPressOutside));
    sPressListening.reset();
    QXTouchProcessor* input = sKeysListening.get();
    if (!input)
        return;
    input->removeEventListener(QXKeyboardEvent::KEY_DOWN, QXFunction::fromFunction(&QXTextInput::onKeyDown));
    input->removeEventListener(QXKeyboardEvent::KEY_UP, QXFunction::fromFunction(&QXTextInput::onKeyUp));
    input->removeEventListener(QXKeyboardEvent::KEY_CODE, QXFunction::fromFunction(&QXTextInput::onKeyCode));
    sKeysListening.reset();
}

// Releases the focus when the mouse goes down outside the focused input. The left and top edges
// belong to the input, the right and bottom ones do not: at x 10 and width 100, a press at 10 is
// inside and one at 110 outside.
void QXTextInput::onPressOutside(void* arg)
{
    auto* event = static_cast<QXMouseEvent*>(arg);
    QXTextInput* input = sTextInput.get();
    if (input && event) {
        QXPoint p = input->rootPoint();
        const float px = static_cast<float>(event->stageX);
        const float py = static_cast<float>(event->stageY);
        bool inside = px >= p.x && py >= p.y && px < p.x + input->getWidth() && py < p.y + input->getHeight();
        if (inside)
            return;
        releaseTextInput();
    }
    // The release may have led a listener to focus another input, which still needs this handler.
    // With nothing focused the handler takes itself off.
    if (sTextInput)
        return;
    if (QXTouchProcessor* processor = QXTouchProcessor::instance())
        processor->removeEventListener(QXMouseEvent::MOUSE_DOWN,
                                       QXFunction::fromFunction(&QXTextInput::onPressOutside));
    sPressListening.reset();
}

// ---- Timers ----

void QXTextInput::stopCall(QXWeakRef<QXFunctionCall>& call)
{
    QXFunctionCall* running = call.get();
    call.reset();
    if (!running)
        return;
    // A call stopped from its own tick is let go by the scheduler after it.
    if (running == sFiringCall)
        running->repeatCount = 1;
    else
        delete running;
}

void QXTextInput::stopBlink()
{
    stopCall(sCaretTimer);
    if (QXImage* caret = sCaret)
        caret->visible = false;
}

// Called after a focus, a caret move or an edit: the blink period starts over with the caret
// showing, so it does not vanish while the user types. The highlight goes too, but the selection
// indices stay as they are.
void QXTextInput::blinkRestart()
{
    if (QXFunctionCall* timer = sCaretTimer.get()) {
        timer->refresh();
    } else if (QXScheduler* scheduler = QXScheduler::instance()) {
        sCaretTimer = scheduler->repeatCall(QXFunction::fromFunction(&QXTextInput::blinkTick), kBlinkMs, 0, nullptr);
    }
    if (QXImage* caret = sCaret)
        caret->visible = true;
    hideSelection();
}

// Hides just the highlight. The selection indices and the pooled images are untouched, so
// updateSelection can show it again.
void QXTextInput::hideSelection()
{
    sSelectCount = 0;
    sSelectShown = false;
}

void QXTextInput::blinkTick(void*)
{
    if (QXImage* caret = sCaret)
        caret->visible = !caret->visible;
}

// Negates the code so that handleKeyDown can tell a repeat from a press. handleKeyDown stops
// sKeyRepeat, which may be this very call; sFiringCall makes stopCall let it run out instead of
// deleting it while it executes.
void QXTextInput::repeatTick(void* arg)
{
    const int code = argCode(arg);
    QXTextInput* input = sTextInput.get();
    if (!input)
        return;
    sFiringCall = sKeyRepeat.get();
    input->handleKeyDown(-code);
    sFiringCall = nullptr;
}

// While the mouse is held beyond the side of the text, moves the selection end one character a
// tick and scrolls it into view. An argument of 0 goes left, another goes right.
void QXTextInput::dragScrollTick(void* arg)
{
    QXTextInput* input = sTextInput.get();
    QXTextField* title = input ? input->field() : nullptr;
    if (!title)
        return;
    const std::string& text = input->mTitleText;
    clampSelection(text);
    int& end = QXTextField::sSelectIndexEnd;
    const int size = input->fontSize();
    if (argCode(arg) == 0) {
        if (end > 0)
            end = charBefore(text, end);
        // The offset that puts the selection end at the left edge. At size 12 an end at byte 10
        // gives -60; a text scrolled to -80 moves back to -60, and one at -40 already shows it.
        float x = -static_cast<float>((size * end) / 2);
        if (x > title->getTextOffsetX()) {
            input->setOffsetX(x);
            input->updateSelection();
        }
    } else {
        if (end < static_cast<int>(text.size()))
            end = charAfter(text, end);
        // The offset that puts the end at the right edge. With an inner width of 100 and size 12,
        // byte 30 lies at 180 and gives -80; a text scrolled less far than that is moved there.
        float x = title->getInnerWidth() - static_cast<float>((size * end) / 2);
        if (title->getTextOffsetX() > x) {
            input->setOffsetX(x);
            input->updateSelection();
        }
    }
}

// ---- Selection and the IME window ----

QXImage* QXTextInput::whiteImage()
{
    QXImage* image = QXImage::createObj();
    if (!image)
        return nullptr;
    auto white = std::make_unique<QXBitmapData>(1, 1);
    white->setPixel(0, 0, 0xFFFFFFFFu);
    image->adoptBitmapData(std::move(white));
    return image;
}

QXImage* QXTextInput::selectImage(int index)
{
    if (!sSelectImages)
        sSelectImages = new std::vector<QXImage*>();
    if (index >= kMaxSelectImages)
        return nullptr;
    // Fills the pool up to the wanted index: index 2 on an empty pool makes three images. An index
    // at or past kMaxSelectImages yields null, so callers must check.
    while (static_cast<int>(sSelectImages->size()) <= index) {
        QXImage* image = whiteImage();
        if (!image)
            return nullptr;
        image->setColor(140 / 255.0f, 203 / 255.0f, 224 / 255.0f);
        sSelectImages->push_back(image);
    }
    return (*sSelectImages)[static_cast<std::size_t>(index)];
}

QXImage* QXTextInput::getSelectImage(int index)
{
    if (!sSelectImages || index < 0 || index >= static_cast<int>(sSelectImages->size()))
        return nullptr;
    return (*sSelectImages)[static_cast<std::size_t>(index)];
}

void QXTextInput::updateSelection()
{
    hideSelection();
    QXTextField* title = field();
    if (!title)
        return;
    const int length = static_cast<int>(mTitleText.size());
    // A drag to the left puts the end before the anchor, so the two are ordered here. The clamped
    // values are local, and the shared indices keep their direction.
    int start = std::clamp(std::min(QXTextField::sSelectIndex, QXTextField::sSelectIndexEnd), 0, length);
    int end = std::clamp(std::max(QXTextField::sSelectIndex, QXTextField::sSelectIndexEnd), 0, length);
    if (start >= end)
        return;
    sSelectShown = true;
    QXImage* image = selectImage(0);
    if (!image)
        return;
    const int cell = cellWidth();
    // With a cell of 12, bytes 2 to 5 give a bar 18 pixels wide, starting 12 pixels into the text.
    // The title's offset is added so that the bar scrolls with it.
    image->setWidth(static_cast<float>((cell * (end - start)) / 2));
    image->setHeight(static_cast<float>(fontSize() + 2));
    image->setOffset(static_cast<float>((cell * start) / 2) + title->offsetX + 1.0f, title->offsetY + 2.0f);
    sSelectCount = 1;
}

// A negative end selects to the end of the text. The caret is hidden last, while the highlight
// stays; blinkRestart would do the reverse.
void QXTextInput::setSelectIndex(int start, int end)
{
    if (end < 0)
        end = static_cast<int>(mTitleText.size());
    QXTextField::sSelectIndex = start;
    QXTextField::sSelectIndexEnd = end;
    updateInputPosition();
    updateSelection();
    stopBlink();
}

// Tells the stage where the input method's window belongs: at the lower of the two selection
// indices and the top of the focused input. Without a focus or a stage nothing happens.
void QXTextInput::updateInputPosition()
{
    QXTextInput* input = sTextInput.get();
    QXStage* stage = QXStage::instance();
    if (!input || !stage)
        return;
    QXTextField* title = input->field();
    QXPoint p = input->rootPoint();
    float caretX = p.x + (title ? title->offsetX : 0.0f) +
                   static_cast<float>(input->cellWidth()) *
                       static_cast<float>(std::min(QXTextField::sSelectIndex, QXTextField::sSelectIndexEnd)) * 0.5f;
    const float low = static_cast<float>(ScriptNumber::toInteger<int>(p.x));
    const float high = static_cast<float>(ScriptNumber::toInteger<int>(p.x + input->getWidth()));
    // Keeps the position within the input when the text is scrolled: for an input from 100 to 180,
    // a caret at 230 is reported at 180. std::clamp requires its bounds in order, and the inner
    // max ensures that.
    caretX = std::clamp(caretX, low, std::max(low, high));
    stage->setInputPosition(ScriptNumber::toInteger<int>(caretX), ScriptNumber::toInteger<int>(p.y));
}

// ---- Drawing ----

void QXTextInput::render(QXRenderStateStack* stack)
{
    // The component is drawn first, so the caret lies on top of it.
    QXComponent::render(stack);
    QXImage* caret = sCaret;
    QXTextField* title = field();
    if (sTextInput.get() != this || !caret || !caret->visible || !title)
        return;
    // The text may have become shorter since the index was set. The index is bounded for drawing
    // without changing the shared value.
    const int index = std::clamp(QXTextField::sSelectIndex, 0, static_cast<int>(mTitleText.size()));
    caret->setOffset(title->offsetX + 1.0f + static_cast<float>((cellWidth() * index) / 2), title->offsetY + 2.0f);
    caret->render(stack);
}

// ---- Mouse ----

void QXTextInput::onMouseDown(QXMouseEvent* event, const QXPoint& point)
{
    if (!mIsEditable || QXUIManager::getTouchComp() != this)
        return;
    // The base handler may run listeners that delete this input, so the title is fetched after it
    // and through this reference.
    QXWeakRef<QXTextInput> self(this);
    QXComponent::onMouseDown(event, point);
    QXTextField* title = self ? field() : nullptr;
    if (!title)
        return;
    QXRectangle rect = title->getTextRect();
    if (point.x < rect.x || point.x > rect.x + rect.width || point.y < rect.y || point.y > rect.y + rect.height)
        return;
    float x = static_cast<float>(ScriptNumber::toInteger<int>(std::clamp(point.x, rect.x, rect.x + rect.width)));
    if (sTextInput.get() == this)
        blinkRestart();
    else if (!takeFocus())
        return;
    if (sTextInput.get() != this)
        return;
    // Rounds to the nearer boundary: a click on the right half of a single-byte character puts the
    // caret after it. Both indices take the same value, which makes it the anchor of a drag that
    // follows.
    int index = indexAtX(x, true);
    QXTextField::sSelectIndex = QXTextField::sSelectIndexEnd = index;
    updateInputPosition();
    mDragSelect = true;
    afterInput();
}

void QXTextInput::onMouseUp(QXMouseEvent* event, const QXPoint& point)
{
    QXWeakRef<QXTextInput> self(this);
    QXComponent::onMouseUp(event, point);
    // The drag timer is shared and must stop even when the base handler led to the deletion of
    // this input; just the member below needs the check.
    stopCall(sDragScroll);
    sDragScrolling = false;
    if (self)
        mDragSelect = false;
}

void QXTextInput::onMouseDrag(QXMouseEvent* event, const QXPoint& point)
{
    QXWeakRef<QXTextInput> self(this);
    QXComponent::onMouseDrag(event, point);
    if (!self)
        return;
    QXTextField* title = field();
    if (!mDragSelect || !title || sTextInput.get() != this)
        return;
    QXRectangle rect = title->getTextRect();
    float x = static_cast<float>(ScriptNumber::toInteger<int>(std::clamp(point.x, rect.x, rect.x + rect.width)));
    // Not rounded, unlike the press: the end advances once the pointer has crossed a whole byte
    // width.
    int index = indexAtX(x, false);
    QXTextField::sSelectIndexEnd = index;
    // An end still on the anchor selects nothing and scrolls nothing.
    if (index == QXTextField::sSelectIndex)
        return;
    updateInputPosition();
    updateSelection();
    stopBlink();
    QXScheduler* scheduler = QXScheduler::instance();
    // Beyond the sides the pointer may stand still and send no more drags, so a timer goes on
    // scrolling. It is started once, with the side taken at that moment, and stops when the
    // pointer comes back between the sides.
    if (point.x < rect.x || point.x > rect.x + rect.width) {
        if (!sDragScrolling && !sDragScroll && scheduler) {
            sDragScroll = scheduler->repeatCall(QXFunction::fromFunction(&QXTextInput::dragScrollTick), kDragScrollMs,
                                                0, codeArg(point.x < rect.x ? 0 : 1));
            sDragScrolling = true;
        }
    } else if (sDragScroll) {
        stopCall(sDragScroll);
        sDragScrolling = false;
    }
}

void QXTextInput::onDoubleClick(QXMouseEvent* event, const QXPoint& point)
{
    QXWeakRef<QXTextInput> self(this);
    QXComponent::onDoubleClick(event, point);
    QXTextField* title = self ? field() : nullptr;
    // The base handler may have moved the focus. The indices are shared, so selecting the whole
    // text is left to the input that holds it.
    if (!title || sTextInput.get() != this || mTitleText.empty())
        return;
    QXRectangle rect = title->getTextRect();
    if (point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height)
        setSelectIndex(0, static_cast<int>(mTitleText.size()));
}

// ---- Keys ----

void QXTextInput::onKeyDown(void* arg)
{
    auto* event = static_cast<QXKeyboardEvent*>(arg);
    if (QXTextInput* input = sTextInput.get())
        if (event)
            input->handleKeyDown(event->keyCode);
}

void QXTextInput::onKeyUp(void*)
{
    stopCall(sKeyRepeat);
}

void QXTextInput::onKeyCode(void* arg)
{
    auto* event = static_cast<QXKeyboardEvent*>(arg);
    QXTextInput* input = sTextInput.get();
    if (!event || !event->charText || !input)
        return;
    input->handleChar(event);
}

// Key codes above 0 are key presses; a repeat tick passes its code negated.
void QXTextInput::handleKeyDown(int keyCode)
{
    // Codes 1 and 2 are the first left and right step, 3 and 4 the same steps from the fast
    // repeat. A left press runs 1, its delayed tick passes -1 and starts the repeat with 3, and
    // each later tick passes -3, which starts nothing new.
    int code = 0;
    if (keyCode == kKeyLeft)
        code = 1;
    else if (keyCode == kKeyRight)
        code = 2;
    else if (keyCode < 0)
        code = -keyCode;
    if (code == 0)
        return;
    QXTextField* title = field();
    if (title) {
        const std::string& text = mTitleText;
        clampSelection(text);
        int& index = QXTextField::sSelectIndex;
        const int size = fontSize();
        if (code == 1 || code == 3) {
            if (index > 0) {
                index = charBefore(text, index);
                // Scrolls right just enough to show the caret at the left edge. The branch for the
                // other direction does the same at the right edge with the inner width.
                float x = -static_cast<float>((size * index) / 2);
                if (x > title->getTextOffsetX())
                    setOffsetX(x);
            }
        } else if (index < static_cast<int>(text.size())) {
            index = charAfter(text, index);
            float x = title->getInnerWidth() - static_cast<float>((size * index) / 2);
            if (title->getTextOffsetX() > x)
                setOffsetX(x);
        }
        blinkRestart();
        // An arrow key collapses the selection onto the moved caret, which started from
        // sSelectIndex.
        QXTextField::sSelectIndexEnd = index;
        updateInputPosition();
    }
    QXScheduler* scheduler = QXScheduler::instance();
    if (!scheduler)
        return;
    if (keyCode > 0) {
        stopCall(sKeyRepeat);
        sKeyRepeat =
            scheduler->delayCall(QXFunction::fromFunction(&QXTextInput::repeatTick), kRepeatDelayMs, codeArg(code));
    } else if (code == 1 || code == 2) {
        stopCall(sKeyRepeat);
        sKeyRepeat =
            scheduler->repeatCall(QXFunction::fromFunction(&QXTextInput::repeatTick), kRepeatMs, 0, codeArg(code + 2));
    }
}

void QXTextInput::handleChar(QXKeyboardEvent* event)
{
    const std::string typed = event->charText;
    // Taken as signed, so the lead byte of a double-byte character is negative (0xD6 becomes -42)
    // and matches none of the control codes below.
    const int c = static_cast<signed char>(typed.empty() ? 0 : typed[0]);
    clampSelectionInText();
    const int selLen = std::abs(QXTextField::sSelectIndexEnd - QXTextField::sSelectIndex);
    QXWeakRef<QXTextInput> self(this);
    switch (c) {
    case 27:
        break;
    case 9:
    case 13: {
        // INPUT_ENTER goes out while the input still has the focus, and the release then sends
        // CHANGE_TXT if the text changed. Either listener may delete this input, hence a check
        // after each.
        dispatchPlain(this, QXUIEvent::INPUT_ENTER);
        if (!self)
            return;
        releaseTextInput();
        if (!self)
            return;
        if (c == 9 && parent) {
            QXDisplayContainer* container = parent;
            int from = container->findChildIndex(this) + 1;
            // Tab looks for the next text input among the later siblings and does not wrap round.
            // If this input is not found and findChildIndex gives -1, from is 0 and the search is
            // skipped.
            for (int i = from; from > 0 && i < static_cast<int>(container->children.size()); ++i) {
                QXDisplayObject* child = container->getChildAt(i);
                if (child && child->isTypeAs(&QXTextInput::sType)) {
                    static_cast<QXTextInput*>(child)->setTextInput(0);
                    break;
                }
            }
        }
        break;
    }
    default: {
        // The editing keys are tried first. Ignored ends here without afterInput, Done goes on to
        // it, and another outcome is treated as typed text.
        const QXTextInputKeys::Outcome outcome = QXTextInputKeys::handle(*this, c, selLen);
        if (outcome == QXTextInputKeys::Outcome::Ignored)
            return;
        if (outcome == QXTextInputKeys::Outcome::Done)
            break;
        if (c >= 1 && c <= 26)
            return;
        std::string text = filterInsertion(typed);
        if (mIsAlphabet || mIsPassword)
            text = singleBytesOnly(text);
        // With a selection an empty text still goes on, since inserting it removes the selected
        // bytes.
        if (text.empty() && selLen == 0)
            return;
        insertText(text);
        break;
    }
    }
    // The focus is read again because the handling above may have released this input or focused
    // another.
    if (QXTextInput* focused = sTextInput.get())
        focused->afterInput();
}

// ---- Editing ----

void QXTextInput::copySelection()
{
    clampSelectionInText();
    QXTextInputKeys::copy(mTitleText, std::min(QXTextField::sSelectIndex, QXTextField::sSelectIndexEnd),
                          std::max(QXTextField::sSelectIndex, QXTextField::sSelectIndexEnd));
}

// Replaces the selection, or recordLength bytes at sSelectIndex for an undo or redo, with s. An
// empty s deletes them. The steps depend on their order: the removed text is saved and recorded
// before the edit, while the scroll needs the new text.
void QXTextInput::insertText(std::string s, Origin origin, int recordLength)
{
    if (mIsAlphabet || mIsPassword)
        s = singleBytesOnly(s);
    // The text is read here and edited in place by replaceText: a text area
    // may hold a long script, never copied whole for one keystroke.
    const std::string& text = mTitleText;
    const int length = static_cast<int>(text.size());
    clampSelectionInText();
    int selLen = std::abs(QXTextField::sSelectIndexEnd - QXTextField::sSelectIndex);
    int start = std::min(QXTextField::sSelectIndex, QXTextField::sSelectIndexEnd);
    if (recordLength >= 0) {
        // A record's place may lie past a text that changed since: it is
        // taken within the text and on character starts.
        start = snapInText(std::clamp(QXTextField::sSelectIndex, 0, length));
        int end = snapInText(std::clamp(start + recordLength, start, length));
        selLen = end - start;
    }
    if (selLen == 0 && s.empty())
        return;
    std::string removed;
    if (selLen > 0)
        removed = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(selLen));
    QXTextField::sSelectIndex = start;
    const int limit = maxTextLength();
    const int kept = length - selLen;
    // The room left is the limit less what stays of the text. With a limit of 10, a length of 9
    // and 2 selected, 7 stay and 3 fit: two double-byte characters are cut to one, 2 bytes. The
    // sum is taken in a wider type so that it cannot overflow an int.
    if (static_cast<long long>(kept) + static_cast<long long>(s.size()) > limit) {
        // Cut at the start of the character the bound falls in, found in
        // the whole text: in the text already cut, the bound is its end and
        // a lead byte there would stay, to take the byte after the caret.
        const int room = std::max(0, limit - kept);
        s.resize(static_cast<std::size_t>(snapIndex(s, room)));
        if (s.empty() && removed.empty())
            return;
    }
    if (mUseRecords) {
        // A record holds where the edit was, how many bytes it put in and what it took out, so
        // undoing swaps the two. Replacing "b" in "abc" with "XY" records 1, 2, "b"; the undo puts
        // "b" over those two bytes and records 1, 1, "XY" for redo.
        QXInputRecord record{start, static_cast<int>(s.size()), removed};
        if (origin == Origin::Undo) {
            mRedoRecords.push(std::move(record), maxRecordBytes());
        } else {
            mUndoRecords.push(std::move(record), maxRecordBytes());
            // A fresh edit makes the undone steps meaningless, so they are dropped. A redo keeps
            // the ones still waiting.
            if (origin == Origin::Edit)
                mRedoRecords.clear();
        }
    }
    QXTextField::sSelectIndex = QXTextField::sSelectIndexEnd = start + static_cast<int>(s.size());
    // A text area tells its listeners of the new lines, and one may delete it.
    QXWeakRef<QXTextInput> self(this);
    replaceText(start, selLen, s, removed);
    if (!self)
        return;
    mTextChanged = true;
    updateInputPosition();
    scrollAfterInsert(selLen);
    blinkRestart();
}

// Deletes the selection or, without one, the character before the caret. At the start of the text
// with nothing selected it does nothing.
void QXTextInput::deleteText()
{
    const std::string& text = mTitleText;
    clampSelectionInText();
    int& index = QXTextField::sSelectIndex;
    const int selLen = std::abs(QXTextField::sSelectIndexEnd - index);
    if (index <= 0 && selLen == 0)
        return;
    int n = selLen;
    if (selLen > 0) {
        index = std::min(index, QXTextField::sSelectIndexEnd);
    } else {
        // Takes the whole character: in 'a' followed by a two-byte character, a caret at 3 gives a
        // start of 1 and a length of 2.
        const int start = charBeforeInText(index);
        n = index - start;
        index = start;
    }
    const std::string removed = text.substr(static_cast<std::size_t>(index), static_cast<std::size_t>(n));
    // Deletions are recorded like insertions, so that every record keeps
    // pointing at the text it was made for.
    if (mUseRecords) {
        // An inserted length of 0 means that the undo overwrites nothing and puts the removed
        // bytes back at the index.
        mUndoRecords.push(QXInputRecord{index, 0, removed}, maxRecordBytes());
        mRedoRecords.clear();
    }
    QXTextField::sSelectIndexEnd = index;
    QXWeakRef<QXTextInput> self(this);
    replaceText(index, n, std::string(), removed);
    if (!self)
        return;
    mTextChanged = true;
    updateInputPosition();
    scrollAfterDelete();
    blinkRestart();
}

void QXTextInput::undoRedo(bool undo)
{
    QXInputRecords& stack = undo ? mUndoRecords : mRedoRecords;
    if (stack.empty()) {
        insertText(std::string());
        return;
    }
    // Popped before the insert, which pushes the opposite record on the other stack. The selection
    // is set to the bytes the record covers, and insertText bounds them to the present text.
    QXInputRecord record = stack.pop();
    QXTextField::sSelectIndex = record.index;
    QXTextField::sSelectIndexEnd = record.index + record.length;
    insertText(record.text, undo ? Origin::Undo : Origin::Redo, record.length);
}

void QXTextInput::replaceText(int start, int length, const std::string& inserted, const std::string&)
{
    // A single-line text is short: it is edited in a copy, so that the title
    // field (which compares with the stored text) takes the new one.
    std::string text = mTitleText;
    text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(length), inserted);
    setTitleText(text);
    // Rasterises and places the text now instead of at the next frame, because the caret position
    // worked out right after the edit reads the title's offset.
    if (QXTextField* title = field())
        title->prepareRender();
}

// Scrolls left when the caret would lie past the right edge: at size 12 and an inner width of 100,
// byte 20 lies at 120, so the offset becomes -20.
void QXTextInput::scrollAfterInsert(int selLen)
{
    QXTextField* title = field();
    if (!title)
        return;
    const int size = fontSize();
    const float innerWidth = title->getInnerWidth();
    const float caretPx = static_cast<float>((size * QXTextField::sSelectIndex) / 2);
    if (title->getTextOffsetX() > innerWidth - caretPx) {
        setOffsetX(innerWidth - caretPx);
    } else if (selLen > 0) {
        // Replacing a selection can shorten the text and leave a gap on the right. The text is
        // moved back until its end meets the edge: 18 bytes at size 12 take 108 of 100 pixels and
        // give -8. The min with 0 stops a text that fits from leaving the left edge.
        float y = innerWidth - static_cast<float>((static_cast<int>(mTitleText.size()) * size) / 2);
        if (y > title->getTextOffsetX())
            setOffsetX(std::min(y, 0.0f));
    }
}

void QXTextInput::scrollAfterDelete()
{
    QXTextField* title = field();
    if (!title)
        return;
    const int size = fontSize();
    const int index = QXTextField::sSelectIndex;
    // The width of the character before the caret is kept in view, so that the user sees what the
    // next deletion takes. At size 12 and byte 10 after a single-byte character, x is 6 - 60 =
    // -54, and a text scrolled to -60 moves to -54.
    const int w = (size * (index - charBefore(mTitleText, index))) / 2;
    const float x = static_cast<float>(w - (size * index) / 2);
    if (x > title->getTextOffsetX()) {
        setOffsetX(x);
    } else {
        float y = title->getInnerWidth() - static_cast<float>((static_cast<int>(mTitleText.size()) * size) / 2);
        if (y > title->getTextOffsetX())
            setOffsetX(std::min(y, 0.0f));
    }
}
