#pragma once

#include <string>
#include <vector>

#include "core/QXPoint.h"
#include "core/QXRectangle.h"
#include "ui/QXTextIndex.h"
#include "ui/QXTextInput.h"
#include "ui/QXTextSlice.h"

struct QXInsets;
class QXScroll;

// The multi-line editor: a text input whose geometry is lines and columns.
// Enter inserts a newline, Tab four spaces, and the up and down arrows move
// between lines. Long texts are shown in blocks of lines, the first by the
// title field and each further one by its own field below it, so no raster
// grows past the texture limits and an edit re-rasterises only the blocks it
// touches. In code mode every block is coloured as script source, Enter
// keeps the indentation and full-width punctuation typed through the IME may
// be turned into ASCII.
class QXTextArea : public QXTextInput {
    QX_DECLARE_TYPE(QXTextArea)
public:
    // Lines per block, and the most a block may grow to by editing.
    static constexpr int kBlockLines = 40;
    static constexpr int kMaxBlockLines = 50;
    // Blocks keep a raster (and its texture) only within this many blocks'
    // lines of the shown ones; the others keep their text and the size
    // their raster measured, and rasterise again when they come near.
    static constexpr int kRasterBlocksAround = 2;
    // The bytes an area's text holds, however it comes (set, rebuilt in
    // blocks, typed or pasted); a longer one is cut at the last whole
    // character before the bound. Every block of a text costs its text and
    // a field, its index four bytes a line, and an edit moves the index's
    // entries after it.
    static constexpr int kMaxAreaTextBytes = 8 * 1024 * 1024;

    QXTextArea() = default;
    ~QXTextArea() override;

    void dispose() override;
    void prepareRender() override;
    void render(QXRenderStateStack* stack) override;
    void updateContentArea() override;
    void checkChildComps() override;
    bool initWithEmpty() override;
    void setTitleArea(const std::string& text) override;
    void onMouseDown(QXMouseEvent* event, const QXPoint& point) override;
    void onMouseMove(QXMouseEvent* event, const QXPoint& point) override;
    void onMouseDrag(QXMouseEvent* event, const QXPoint& point) override;
    void onDoubleClick(QXMouseEvent* event, const QXPoint& point) override;
    void onMouseWheel(QXMouseEvent* event, const QXPoint& point) override;
    void updateTitleSize(float areaWidth, float areaHeight) override;
    void setTextInput(int caretIndex = 0) override;
    void updateSelection() override;
    void setSelectIndex(int start, int end = -1) override;

    virtual void updateTextRect();
    virtual void updateScrollBars();

    // The bars (children named "vscroll" and "hscroll" unless set here) are
    // placed beside the text and listened to; null takes a bar away.
    QXScroll* getVScroll() const { return mVScroll.get(); }
    QXScroll* getHScroll() const { return mHScroll.get(); }
    void setVScroll(QXScroll* bar);
    void setHScroll(QXScroll* bar);

    // lineIndex below 0 rebuilds the whole display and normalises text (tabs
    // as four spaces, no carriage returns); otherwise the text is already
    // edited at line lineIndex, where removedLines newlines went and
    // insertedLines came, and only the blocks around it are shown again.
    void setSliceTitles(std::string& text, int lineIndex = -1, int removedLines = 0, int insertedLines = 0);
    void setSliceFont(const std::string& font);

    void setUseSliceTitles(bool on) { mUseSliceTitles = on; }
    bool isUseSliceTitles() const { return mUseSliceTitles; }
    void setUseLuaCode(bool on) { mUseLuaCode = on; }
    bool isUseLuaCode() const { return mUseLuaCode; }
    void setUseHalfWidth(bool on) { mUseHalfWidth = on; }
    bool isUseHalfWidth() const { return mUseHalfWidth; }
    void setShieldUpDown(bool on) { mShieldUpDown = on; }
    bool isShieldUpDown() const { return mShieldUpDown; }
    void setSkipReturn(bool on) { mSkipReturn = on; }
    bool isSkipReturn() const { return mSkipReturn; }

    const std::vector<QXTextSlice>& getSlices() const { return mSlices; }
    const QXRectangle& getTextRectangle() const { return mTextRect; }
    // The texts shown, block by block (the title block first).
    std::vector<std::string> shownBlocks() const;
    float getTextWidth() const;
    float getTextHeight() const;

    // Line and column arithmetic on a text (no glyph is measured).
    static int lineOf(const std::string& text, int pos);
    static int lineStart(const std::string& text, int pos);
    static int lineEnd(const std::string& text, int pos);
    static int countLines(const std::string& text);
    // The full-width punctuation the IME gives, as ASCII; state carries the
    // doubled marks (ellipsis, dash) from one keystroke to the next.
    static std::string halfWidth(const std::string& typed, int& state);

    // The caret moved by an arrow (codes 1 to 8); fromKey moves the caret
    // itself, else the selection's end (drag scrolling).
    void moveCaret(int code, bool fromKey);

    // Listener targets of the bars (arg: the event).
    void onScrollChange(void* event);
    void onBarResize(void* event);

protected:
    void handleKeyDown(int keyCode) override;
    void handleChar(QXKeyboardEvent* event) override;
    void updateInputPosition() override;
    void replaceText(int start, int length, const std::string& inserted, const std::string& removed) override;
    void scrollAfterInsert(int selLen) override;
    void scrollAfterDelete() override;
    std::string filterInsertion(const std::string& text) override;
    int maxTextLength() const override;
    void fitTitleText(std::string& text) const override;
    int snapInText(int index) const override;
    int charBeforeInText(int index) const override;

    // The line index of the area's text, built again when the text was
    // taken whole since it was last asked for.
    const QXTextIndex& textIndex() const;
    int lineAt(int pos) const { return textIndex().lineOf(pos); }
    int lineStartAt(int pos) const;
    int lineEndAt(int pos) const;

    bool insertTyped(int c, std::string typed, int selLen);
    void ensureVisible(int pos);
    // The horizontal offset that shows pos, with before pixels of the text
    // ahead of it; applied tells whether a bound moved it.
    float visibleOffsetX(int pos, int before, bool* applied) const;
    // The vertical offset that shows the line.
    float visibleOffsetY(int line) const;
    // The horizontal offset once the longest line has shrunk: back toward
    // the start as far as that line allows.
    float longestLineOffsetX() const;
    // Changed offsets mark the title's layout and move the slices with it.
    void setTextOffsets(float offsetX, float offsetY);
    void placeSlices();
    void placeSlice(std::size_t index);
    // The first line of the block after slice index (INT_MAX after the last).
    int nextFirstLine(std::size_t index) const;
    // The lines the text rectangle shows at the title's last placement.
    void shownLines(int* first, int* last);
    // The text rectangle as updateTextRect places it; beside (when given)
    // takes the rectangle the bars stand beside.
    QXRectangle measureTextRect(QXRectangle* beside);
    bool keepsRaster(int firstLine, int nextLine);
    // A block near the shown lines has its raster (made again when it was
    // let go); one further away measures a changed text once, then lets
    // its raster go.
    void settleBlock(QXTextField* block, int firstLine, int nextLine);
    QXTextField* createSliceTitle();
    // The caret position under a local point; round takes the nearer side
    // of a cell.
    int positionAt(const QXPoint& point, bool round) const;
    bool inTextRect(const QXPoint& point, bool edgesIncluded) const;
    // Sets the block's text (coloured in code mode); its raster is made by
    // the caller (the title's prepareRender, or settleBlock).
    void showBlock(QXTextField* target, const std::string& text, int from, int to, int& comment, int& string,
                   bool compare);
    void notifyLine(int pos, bool alt, bool shift);
    void disposeSlices();
    static void areaDragTick(void* arg);
    void listenBar(QXScroll* bar, bool add);

    QXWeakRef<QXScroll> mVScroll;
    QXWeakRef<QXScroll> mHScroll;
    QXRectangle mTextRect;
    bool mTextRectDirty = false;
    bool mScrollBarsDirty = false;
    bool mUseSliceTitles = false;
    bool mUseLuaCode = false;
    bool mUseHalfWidth = false;
    bool mShieldUpDown = false;
    bool mSkipReturn = false;
    QXInsets* mTitleAreaCopy = nullptr;
    std::vector<QXTextSlice> mSlices;
    // Kept through the area's own edits; a text taken whole (a title text
    // set, a rebuild) is indexed again when next asked for.
    mutable QXTextIndex mIndex;
    // What the highlight was made for: the lines shown and where the text
    // stood. A scroll, a resize or a move of the text makes it again.
    struct HighlightView {
        int first = 0;
        int last = -1;
        float offsetX = 0.0f;
        float offsetY = 0.0f;
        bool operator==(const HighlightView& other) const
        {
            return first == other.first && last == other.last && offsetX == other.offsetX && offsetY == other.offsetY;
        }
    };
    HighlightView mHighlightView;
    HighlightView currentView();

    static int sHalfWidthState;
    // The pointer's last drag position (local) and the caret's last IME
    // window position (window coordinates): two different spaces.
    static QXPoint sLastDragPoint;
    static QXPoint sLastInputPoint;
};
