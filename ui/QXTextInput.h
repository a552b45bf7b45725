#pragma once

#include <string>
#include <vector>

#include "core/QXWeakRef.h"
#include "platform/input/QXTouchProcessor.h"
#include "ui/QXComponent.h"
#include "ui/QXInputRecords.h"
#include "ui/QXTextIndex.h"

class QXFunctionCall;
class QXImage;
class QXKeyboardEvent;
class QXTextField;

// The editable one-line text widget; its own title field shows the text.
// One input in the program holds the keyboard focus: focus, caret, selection,
// blink, key repeat and the highlight images are statics shared by every
// input (and the text area), so one caret image and one highlight pool serve
// them all. While an input is focused the input processor's key events edit
// it. Texts are GBK bytes; positions are byte indices, and a byte is half a
// character cell wide (glyphs are never measured).
class QXTextInput : public QXComponent {
    QX_DECLARE_TYPE(QXTextInput)
public:
    // Where an insertion comes from: its record lands on the other stack.
    enum class Origin { Edit, Undo, Redo };

    QXTextInput();
    ~QXTextInput() override;
    // Gives up the focus at once when a script deletes the focused input.
    void detachForDelete() override;

    // Releases the focus when this input holds it, then the component's
    // dispose.
    void dispose() override;
    void render(QXRenderStateStack* stack) override;
    void saveXML(QXXML* xml) override;
    bool initWithEmpty() override;
    bool copyFrom(QXComponent* other) override;
    bool initWithXML(QXXML* xml) override;
    void setTitleColor(unsigned int color, unsigned int shadow = 0, unsigned int bkColor = 0,
                       bool unshadow = false) override;
    void onMouseDown(QXMouseEvent* event, const QXPoint& point) override;
    void onMouseUp(QXMouseEvent* event, const QXPoint& point) override;
    void onMouseDrag(QXMouseEvent* event, const QXPoint& point) override;
    void onDoubleClick(QXMouseEvent* event, const QXPoint& point) override;

    virtual void setTextInput(int caretIndex = 0);
    virtual void afterInput() {}
    virtual void updateSelection();
    // Stores the selection (end below 0: the text's length) and hides the
    // caret until the next move or edit; edits clamp it to the text.
    virtual void setSelectIndex(int start, int end = -1);

    void clearRecords();
    const std::string& getDefaultText() const { return mDefaultText; }
    unsigned int getDefaultColor() const { return mDefaultColor; }
    unsigned int getDefaultShadow() const { return mDefaultShadow; }
    void setAlphabet(bool on);
    bool isAlphabet() const { return mIsAlphabet; }
    void setPassword(bool on);
    bool isPassword() const { return mIsPassword; }
    bool isDefault() const { return mShowDefault; }
    void setEditable(bool on);
    bool isEditable() const { return mIsEditable; }
    void setUseRecords(bool on) { mUseRecords = on; }
    bool isUseRecords() const { return mUseRecords; }
    void setTextChanged(bool on) { mTextChanged = on; }
    bool isTextChanged() const { return mTextChanged; }
    float getTitleOffsetX() const;
    float getTitleOffsetY() const;
    void setDefault(bool on);
    void setDefaultText(const std::string& text, unsigned int color, unsigned int shadow);
    const QXInputRecords& getUndoRecords() const { return mUndoRecords; }
    const QXInputRecords& getRedoRecords() const { return mRedoRecords; }
    // What the undo and the redo stack may each hold: twice the longest
    // text, and a little more for the records themselves.
    std::size_t maxRecordBytes() const;

    // The focused input, null when none.
    static QXTextInput* getTextInput() { return sTextInput.get(); }
    // The focused input's title field (it draws the selection highlight).
    static QXTextField* getInputField() { return sInputField.get(); }
    static void releaseTextInput();
    static QXImage* getCaret() { return sCaret; }
    static int getSelectCount() { return sSelectCount; }
    static QXImage* getSelectImage(int index);
    static QXFunctionCall* getCaretTimer() { return sCaretTimer.get(); }
    static QXFunctionCall* getKeyRepeat() { return sKeyRepeat.get(); }
    static QXFunctionCall* getDragScroll() { return sDragScroll.get(); }

    // The bytes a single-line text holds, however it comes (typed, pasted or
    // set): each edit copies and converts the whole text, so this bounds the
    // memory and time of a keystroke; what shows is cut by the rasteriser.
    static constexpr int kMaxTextBytes = 32 * 1024;

    // Input processor listeners (arg: the keyboard or mouse event).
    static void onKeyDown(void* event);
    static void onKeyUp(void* event);
    static void onKeyCode(void* event);
    static void onPressOutside(void* event);

    // The position moved off the second byte of a double-byte character.
    static int snapIndex(const std::string& text, int index);
    // The start of the character before index, and the end of the one at it
    // (index itself at the text's ends). A lead byte takes the byte after it
    // whatever that byte looks like: second bytes start at 0x40.
    static int charBefore(const std::string& text, int index);
    static int charAfter(const std::string& text, int index);
    // The two selection statics within the text and on character starts.
    static void clampSelection(const std::string& text);

    // The most highlight images the pool holds: one a line shown, and no
    // more than a screen of lines however tall the input claims to be.
    static constexpr int kMaxSelectImages = 1024;

protected:
    // The editing keys shared with the text area edit through the steps below.
    friend class QXTextInputKeys;

    QXTextField* field() const { return getTitle(); }
    int fontSize() const;
    int cellWidth() const;
    // This input's position summed up to the UI root.
    QXPoint rootPoint() const;

    // The per-widget editing steps; the text area overrides them.
    virtual void handleKeyDown(int keyCode);
    virtual void handleChar(QXKeyboardEvent* event);
    virtual void updateInputPosition();
    // Replaces length bytes at start (they are removed) by inserted and
    // shows the edited text.
    virtual void replaceText(int start, int length, const std::string& inserted, const std::string& removed);
    virtual void scrollAfterInsert(int selLen);
    virtual void scrollAfterDelete();
    // Normalises typed or pasted text before insertion.
    virtual std::string filterInsertion(const std::string& text) { return text; }
    // The longest text an edit may leave.
    virtual int maxTextLength() const { return kMaxTextBytes; }
    // snapIndex and charBefore in this input's own text, answered from an
    // index of its character starts rather than by walking back through
    // the text (a run of double-byte text is read back to its first byte).
    virtual int snapInText(int index) const;
    virtual int charBeforeInText(int index) const;
    // clampSelection in this input's own text.
    void clampSelectionInText() const;
    void fitTitleText(std::string& text) const override;

    // The shared focus steps: listeners, caret, IME, placeholder. False
    // when a listener told of the previous holder's change deleted this input.
    bool takeFocus();
    void insertText(std::string text, Origin origin = Origin::Edit, int recordLength = -1);
    void deleteText();
    void copySelection();
    void undoRedo(bool undo);
    void showDefaultText();
    void setOffsetX(float value);
    void setOffsetY(float value);
    int indexAtX(float x, bool round) const;
    // Gives this input's focus up without a word: the IME, the timers and
    // the key listeners go, no event is sent and the title stays as it is.
    void dropFocusQuietly();

    static void blinkRestart();
    // The highlight is let go (until the next updateSelection).
    static void hideSelection();
    static void stopCall(QXWeakRef<QXFunctionCall>& call);
    static void stopBlink();
    static void blinkTick(void* arg);
    static void repeatTick(void* arg);
    static void dragScrollTick(void* arg);
    static void setImeEnabled(bool on);
    static QXImage* selectImage(int index);
    // A white image of the widget layer's own: the caret and the highlight.
    static QXImage* whiteImage();

    QXInputRecords mUndoRecords;
    QXInputRecords mRedoRecords;
    std::string mDefaultText;
    unsigned int mDefaultColor = 0x808080;
    unsigned int mDefaultShadow = 0;
    bool mIsAlphabet = false;
    bool mIsPassword = false;
    bool mIsEditable = true;
    bool mUseRecords = false;
    bool mDragSelect = false;
    bool mTextChanged = false;
    // The character starts of mTitleText, built on the first snap after a
    // change (every change passes fitTitleText, which forgets it).
    mutable QXTextIndex mCharStarts;

    static QXWeakRef<QXTextInput> sTextInput;
    static QXWeakRef<QXTextField> sInputField;
    // Made on first use and kept for the program's life (never freed: an
    // image freed during static destruction would outlive its device).
    static QXImage* sCaret;
    static QXWeakRef<QXFunctionCall> sCaretTimer;
    static QXWeakRef<QXFunctionCall> sKeyRepeat;
    static QXWeakRef<QXFunctionCall> sDragScroll;
    static std::vector<QXImage*>* sSelectImages;
    static int sSelectCount;
    // A selection is highlighted (it may have no line in view): set by
    // updateSelection, cleared where the highlight goes.
    static bool sSelectShown;
    static bool sDragScrolling;
    // The input processor the press-outside listener was added to.
    static QXWeakRef<QXTouchProcessor> sPressListening;
    // The input processor the key listeners were added to. A release takes
    // them off at the next tick unless an input has the focus again by then:
    // a listener taken off and added back in one tick would hear each key
    // twice until the processor applies the changes.
    static QXWeakRef<QXTouchProcessor> sKeysListening;
    static QXWeakRef<QXFunctionCall> sKeysCheck;
    static void dropKeyListeners(void* arg);
    // The call whose tick runs now: stopping it lets the scheduler free it.
    static QXFunctionCall* sFiringCall;
};
