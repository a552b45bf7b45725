#include "ui/QXTextArea.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/QXFunctionCall.h"
#include "core/QXKeyboardEvent.h"
#include "core/QXLifetime.h"
#include "core/QXMouseEvent.h"
#include "core/QXScheduler.h"
#include "core/QXUIEvent.h"
#include "core/QXUtils.h"
#include "core/ScriptNumber.h"
#include "display/QXImage.h"
#include "display/QXInsets.h"
#include "display/QXStage.h"
#include "ui/QXLuaCodeColorer.h"
#include "ui/QXScroll.h"
#include "ui/QXTextField.h"
#include "ui/QXTextInputKeys.h"
#include "ui/QXUIManager.h"
#include "win32/AnsiText.h"

QX_DEFINE_TYPE_SIZED(QXTextArea, QXTextInput, 640)

int QXTextArea::sHalfWidthState = 0;
QXPoint QXTextArea::sLastDragPoint;
QXPoint QXTextArea::sLastInputPoint;

namespace {

constexpr int kKeyUp = 200;
constexpr int kKeyDown = 208;
constexpr int kKeyLeft = 203;
constexpr int kKeyRight = 205;
constexpr int kRepeatDelayMs = 500;
constexpr int kRepeatMs = 50;
constexpr int kDragScrollMs = 50;

// The newlines in [first, last). Sums kept in one byte over runs of 240
// bytes let the compiler compare and add sixteen or more bytes at a time
// without widening them; a keystroke in a long script counts far into it.
int countNewlines(const char* first, const char* last)
{
    constexpr int kRun = 240;
    int total = 0;
    while (last - first >= kRun) {
        unsigned char run = 0;
        for (int i = 0; i < kRun; ++i)
            run = static_cast<unsigned char>(run + (first[i] == '\n'));
        total += run;
        first += kRun;
    }
    for (; first != last; ++first)
        total += *first == '\n';
    return total;
}

int newlines(const std::string& text)
{
    return countNewlines(text.data(), text.data() + text.size());
}

bool isWordByte(unsigned char c)
{
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

// A double-byte character belongs to a word whatever its second byte ('@',
// '\\' and letters among them): words are found a character at a time.
bool isWordCharacter(const std::string& text, std::size_t at)
{
    return Win32Shim_CharSize(text, at) > 1 || isWordByte(static_cast<unsigned char>(text[at]));
}

// Where the word that reaches up to the character start `end` begins:
// after the last character before it that is no part of a word. Characters
// are found forward from a place the code page resynchronises at, a run at
// a time, so a long word (a run of double-byte text is one) costs its
// length, not its length squared.
std::size_t wordStart(const std::string& text, std::size_t end)
{
    while (end > 0) {
        const std::size_t sync = Win32Shim_CharSyncBefore(text, end);
        std::size_t afterBreak = std::string::npos;
        for (std::size_t at = sync; at < end;) {
            const std::size_t next = at + std::max<std::size_t>(1, Win32Shim_CharSize(text, at));
            if (!isWordCharacter(text, at))
                afterBreak = next;
            at = next;
        }
        if (afterBreak != std::string::npos)
            return afterBreak;
        end = sync;
    }
    return 0;
}

struct HalfWidthEntry {
    const char* typed;
    const char* ascii;
};

const HalfWidthEntry kHalfWidth[] = {
    {"\xA3\xA1", "!"}, {"\xA3\xA4", "$"},  {"\xA1\xAD", nullptr}, {"\xA3\xA8", "("}, {"\xA3\xA9", ")"},
    {"\xA3\xAC", ","}, {"\xA1\xA3", "."},  {"\xA1\xB6", "<"},     {"\xA1\xB7", ">"}, {"\xA1\xA2", "/"},
    {"\xA3\xBF", "?"}, {"\xA3\xBB", ";"},  {"\xA3\xBA", ":"},     {"\xA1\xAE", "'"}, {"\xA1\xB0", "\""},
    {"\xA1\xAF", "'"}, {"\xA1\xB1", "\""}, {"\xA1\xBE", "["},     {"\xA1\xBF", "]"}, {"\xA1\xAA", nullptr},
};

void* codeArg(int code)
{
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(code));
}

}  // namespace

QXTextArea::~QXTextArea()
{
    disposeSlices();
    delete mTitleAreaCopy;
}

// ---- Lines ----

int QXTextArea::lineOf(const std::string& text, int pos)
{
    pos = std::clamp(pos, 0, static_cast<int>(text.size()));
    return countNewlines(text.data(), text.data() + pos);
}

int QXTextArea::lineStart(const std::string& text, int pos)
{
    pos = std::clamp(pos, 0, static_cast<int>(text.size()));
    std::size_t nl = pos == 0 ? std::string::npos : text.rfind('\n', static_cast<std::size_t>(pos - 1));
    return nl == std::string::npos ? 0 : static_cast<int>(nl) + 1;
}

int QXTextArea::lineEnd(const std::string& text, int pos)
{
    pos = std::clamp(pos, 0, static_cast<int>(text.size()));
    std::size_t nl = text.find('\n', static_cast<std::size_t>(pos));
    return nl == std::string::npos ? static_cast<int>(text.size()) : static_cast<int>(nl);
}

int QXTextArea::countLines(const std::string& text)
{
    return 1 + newlines(text);
}

const QXTextIndex& QXTextArea::textIndex() const
{
    mIndex.sync(mTitleText);
    return mIndex;
}

int QXTextArea::lineStartAt(int pos) const
{
    const QXTextIndex& lines = textIndex();
    return lines.lineStart(lines.lineOf(pos));
}

int QXTextArea::lineEndAt(int pos) const
{
    const QXTextIndex& lines = textIndex();
    return lines.lineEnd(lines.lineOf(pos));
}

int QXTextArea::snapInText(int index) const
{
    return textIndex().charStart(mTitleText, index);
}

int QXTextArea::charBeforeInText(int index) const
{
    return textIndex().charBefore(mTitleText, index);
}

void QXTextArea::fitTitleText(std::string& text) const
{
    QXTextInput::fitTitleText(text);
    // The text is about to be taken whole: indexed again when next asked.
    mIndex.forget();
}

std::string QXTextArea::halfWidth(const std::string& typed, int& state)
{
    for (const HalfWidthEntry& entry : kHalfWidth) {
        if (typed != entry.typed)
            continue;
        if (entry.ascii) {
            state = 0;
            return entry.ascii;
        }
        // The IME gives the ellipsis and the dash in pairs: one ASCII
        // character for each pair.
        const int mark = typed == "\xA1\xAD" ? 1 : 2;
        if (state == 0) {
            state = mark;
            return mark == 1 ? "^" : "_";
        }
        state = 0;
        return std::string();
    }
    return typed;
}

// ---- Blocks ----

QXTextField* QXTextArea::createSliceTitle()
{
    QXTextField* title = field();
    QXTextField* slice = QXTextField::createObj();
    if (!slice || !title)
        return slice;
    QXTextFormat& format = title->getTextFormat();
    slice->setTextFont(format.fontName, format.size, format.bold, format.italic, format.underline);
    slice->setTextColor(format.color, format.shadowColor, format.bkColor, format.unshadow);
    slice->setTextAlign(title->getTextAlign());
    slice->setAreaWidth(title->getAreaWidth());
    slice->setAreaHeight(title->getAreaHeight());
    slice->setInput(true);
    slice->setTextRect(title->getTextRect());
    return slice;
}

void QXTextArea::placeSlice(std::size_t index)
{
    QXTextField* title = field();
    const QXTextSlice& slice = mSlices[index];
    QXTextField* sliceField = slice.field.get();
    if (!title || !sliceField)
        return;
    // The blocks are lines of one text: scrolled sideways with the title,
    // or the lines past its block would stand still while the first ones move.
    sliceField->setTextOffset(title->getTextOffsetX(),
                              static_cast<float>((fontSize() + 2) * slice.firstLine) + title->getTextOffsetY());
    settleBlock(sliceField, slice.firstLine, nextFirstLine(index));
}

void QXTextArea::placeSlices()
{
    for (std::size_t i = 0; i < mSlices.size(); ++i)
        placeSlice(i);
}

int QXTextArea::nextFirstLine(std::size_t index) const
{
    return index + 1 < mSlices.size() ? mSlices[index + 1].firstLine : INT_MAX;
}

void QXTextArea::shownLines(int* first, int* last)
{
    QXTextField* title = field();
    // The title's placement follows its text offset lazily: a scroll has
    // moved the offset, not yet the placement.
    if (title && title->isLayoutDirty())
        title->updateLayout();
    const float line = static_cast<float>(std::max(1, fontSize() + 2));
    const float top = title ? title->offsetY : 0.0f;
    // Before the first draw the rectangle is measured where it will be.
    const QXRectangle rect = mTextRectDirty ? measureTextRect(nullptr) : mTextRect;
    *first = ScriptNumber::toInteger<int>(std::floor((rect.y - top) / line));
    // The last line whose top is above the rectangle's bottom.
    const int below = ScriptNumber::toInteger<int>(std::ceil((rect.y + rect.height - top) / line));
    *last = below == INT_MIN ? below : below - 1;
}

bool QXTextArea::keepsRaster(int firstLine, int nextLine)
{
    int first = 0;
    int last = 0;
    shownLines(&first, &last);
    const long long margin = static_cast<long long>(kRasterBlocksAround) * kBlockLines;
    return static_cast<long long>(nextLine) > first - margin && static_cast<long long>(firstLine) <= last + margin;
}

void QXTextArea::settleBlock(QXTextField* block, int firstLine, int nextLine)
{
    if (!block)
        return;
    if (keepsRaster(firstLine, nextLine)) {
        block->prepareRender();
        return;
    }
    // The bars need every block's size: a new text is measured without a
    // raster, and a raster made while the block was near goes, so a long
    // text holds no more pixels than the blocks near the shown lines. A
    // raster made just to be measured would not go at once either: inside
    // a script's call it waits for the call's end, all blocks' together.
    if (block->isImageDirty())
        block->measureWithoutRaster();
    else
        block->dropRaster();
}

void QXTextArea::disposeSlices()
{
    std::vector<QXTextSlice> slices;
    slices.swap(mSlices);
    for (QXTextSlice& slice : slices) {
        if (QXTextField* sliceField = slice.field.get()) {
            sliceField->dispose();
            QXLifetime::free(sliceField);
        }
    }
}

void QXTextArea::showBlock(QXTextField* target, const std::string& text, int from, int to, int& comment, int& string,
                           bool compare)
{
    if (!target)
        return;
    std::string shown;
    if (mUseLuaCode)
        shown = QXLuaCodeColorer::colorLuaCode(text, from, to, comment, string);
    else
        shown = text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(std::max(0, to - from)));
    if (!compare || shown != target->getText())
        target->setText(shown);
    target->setRichText(mUseLuaCode);
}

void QXTextArea::setSliceTitles(std::string& text, int lineIndex, int removedLines, int insertedLines)
{
    // The title field shows the first block; made here when missing (the
    // stored text, which may be the text passed in, stays as it is).
    if (!field())
        setTitleText(mTitleText);
    QXTextField* title = field();
    if (!title)
        return;
    // Cut before the tabs widen, and again after: the copies made on the
    // way stay within a few times the bound. (The index of an edit made in
    // place stays: this text is not taken whole.)
    QXTextInput::fitTitleText(text);
    if (lineIndex < 0) {
        text = QXUtils::replaceString(QXUtils::replaceString(text, "\t", "    "), "\r", "");
        QXTextInput::fitTitleText(text);
    }
    const int length = static_cast<int>(text.size());
    std::string eventText;
    int lineCount = 1;
    if (lineIndex < 0) {
        mIndex.forget();
        disposeSlices();
        int comment = 0;
        int string = 0;
        int count = 0;
        int blockStart = 0;
        const int total = static_cast<int>(text.size());
        for (int i = 0; i < total; ++i) {
            const void* nl = std::memchr(text.data() + i, '\n', static_cast<std::size_t>(total - i));
            if (!nl)
                break;
            i = static_cast<int>(static_cast<const char*>(nl) - text.data());
            ++count;
            if (count % kBlockLines != 0)
                continue;
            QXTextField* target = title;
            if (count > kBlockLines) {
                target = createSliceTitle();
                mSlices.push_back(QXTextSlice{target, count - kBlockLines});
            }
            showBlock(target, text, blockStart, i, comment, string, false);
            if (target == title)
                title->prepareRender();
            else
                settleBlock(target, count - kBlockLines, count);
            blockStart = i + 1;
        }
        if (blockStart < total || count < kBlockLines) {
            QXTextField* target = title;
            if (count >= kBlockLines) {
                target = createSliceTitle();
                mSlices.push_back(QXTextSlice{target, (count / kBlockLines) * kBlockLines});
            }
            showBlock(target, text, blockStart, total, comment, string, false);
            if (target == title)
                title->prepareRender();
            else
                settleBlock(target, (count / kBlockLines) * kBlockLines, INT_MAX);
        }
        placeSlices();
        // A text without any newline is reported as two lines: the scripts
        // that listen for a rebuild count with that.
        lineCount = count == 0 ? 2 : count + 1;
    } else {
        // An edit made in place comes with its index kept; a script's text
        // becomes the area's and is indexed once.
        if (&text == &mTitleText)
            mIndex.sync(text);
        else
            mIndex.build(text);
        const QXTextIndex& index = mIndex;
        const int lines = index.lineCount();
        lineCount = lines;
        lineIndex = std::min(lineIndex, lines - 1);
        // Counts come from scripts too: the lines inserted are in the text,
        // and no sum of line numbers below may overflow.
        removedLines = std::clamp(removedLines, 0, INT_MAX / 4);
        insertedLines = std::clamp(insertedLines, 0, std::max(0, lines - 1 - lineIndex));
        // The text is edited already: old lines lineIndex .. lineIndex +
        // removedLines became lines lineIndex .. lineIndex + insertedLines.
        // Blocks after the edit move with the line count; one that began
        // inside the removed lines starts at the edited line instead, while a
        // block after it stays to end it (else it goes, its lines joining the
        // edited block).
        const int threshold = lineIndex + removedLines - insertedLines;
        const bool laterExists = std::any_of(mSlices.begin(), mSlices.end(), [threshold](const QXTextSlice& slice) {
            return slice.firstLine > threshold;
        });
        std::vector<QXTextSlice> kept;
        kept.reserve(mSlices.size());
        int previous = 0;
        for (QXTextSlice& slice : mSlices) {
            if (slice.firstLine > lineIndex) {
                if (slice.firstLine > threshold)
                    slice.firstLine += insertedLines - removedLines;
                else if (laterExists)
                    slice.firstLine = lineIndex;
                else
                    slice.firstLine = -1;
            }
            // Blocks start on rising lines within the text: a block that
            // came to start where one before it starts would show nothing,
            // and so would one past the end (counts that do not fit the text).
            if (slice.firstLine <= previous || slice.firstLine >= lines) {
                if (QXTextField* gone = slice.field.get()) {
                    gone->dispose();
                    QXLifetime::free(gone);
                }
                continue;
            }
            previous = slice.firstLine;
            kept.push_back(slice);
        }
        mSlices.swap(kept);
        auto firstOf = [&](int block) { return block < 0 ? 0 : mSlices[static_cast<std::size_t>(block)].firstLine; };
        auto nextOf = [&](int block) {
            return block + 1 < static_cast<int>(mSlices.size()) ? mSlices[static_cast<std::size_t>(block + 1)].firstLine
                                                                : lines;
        };
        // Shown again: every block that holds a line the edit touched, or
        // ends where one of them begins.
        const int touchedEnd = std::max(lineIndex + insertedLines, lineIndex + removedLines - 1);
        std::vector<int> affected;
        for (int i = -1; i < static_cast<int>(mSlices.size()); ++i)
            if (firstOf(i) <= touchedEnd && nextOf(i) >= lineIndex)
                affected.push_back(i);
        // No block spans more than the most lines a raster should hold,
        // whichever way the edit grew it: an affected block too long is cut
        // into blocks of kBlockLines from its end. The list is made again in
        // one pass, so a paste of many lines costs the blocks it makes, not
        // a shift of every later block and a walk of the others for each.
        bool grows = false;
        for (int block : affected)
            grows = grows || nextOf(block) - firstOf(block) > kMaxBlockLines;
        if (grows) {
            std::vector<char> isAffected(mSlices.size() + 1, 0);
            for (int block : affected)
                isAffected[static_cast<std::size_t>(block + 1)] = 1;
            std::vector<QXTextSlice> grown;
            std::vector<int> nowAffected;
            std::vector<int> starts;
            // The starts of the blocks a long block is cut into after its
            // first, in rising order.
            auto cut = [&](int block) {
                starts.clear();
                const int first = firstOf(block);
                for (int next = nextOf(block); next - first > kMaxBlockLines; next -= kBlockLines)
                    starts.push_back(next - kBlockLines);
                std::reverse(starts.begin(), starts.end());
                for (int start : starts) {
                    nowAffected.push_back(static_cast<int>(grown.size()));
                    grown.push_back(QXTextSlice{createSliceTitle(), start});
                }
            };
            grown.reserve(mSlices.size());
            if (isAffected[0]) {
                nowAffected.push_back(-1);
                cut(-1);
            }
            for (std::size_t i = 0; i < mSlices.size(); ++i) {
                const int block = static_cast<int>(i);
                const bool touched = isAffected[i + 1] != 0;
                if (touched)
                    nowAffected.push_back(static_cast<int>(grown.size()));
                grown.push_back(mSlices[i]);
                // Cut from the block's place in the old list, whose next
                // block is still there to end it.
                if (touched)
                    cut(block);
            }
            mSlices.swap(grown);
            affected.swap(nowAffected);
        }
        for (int block : affected) {
            int from = index.lineStart(firstOf(block));
            int next = nextOf(block);
            int to = next >= lines ? length : index.lineStart(next) - 1;
            int comment = 0;
            int string = 0;
            QXTextField* target = block < 0 ? title : mSlices[static_cast<std::size_t>(block)].field.get();
            showBlock(target, text, from, std::max(from, to), comment, string, true);
            if (block < 0)
                title->prepareRender();
            else
                settleBlock(target, firstOf(block), nextOf(block));
        }
        placeSlices();
        int start = index.lineStart(lineIndex);
        int end = index.lineEnd(lineIndex + insertedLines);
        eventText = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(std::max(0, end - start))) +
                    "\t" + std::to_string(start) + "\t" + std::to_string(lineIndex) + "\t" +
                    std::to_string(removedLines) + "\t" + std::to_string(insertedLines);
    }
    if (&text != &mTitleText)
        mTitleText = text;
    // The text shown now is the area's own, not the placeholder: left on,
    // the placeholder mode would make getTitleText read "" and the next
    // focus clear the text just set.
    mShowDefault = false;
    mTextRectDirty = true;
    mScrollBarsDirty = true;
    QXKeyboardEvent event;
    event.target = this;
    event.type = QXKeyboardEvent::KEY_CODE;
    event.charText = eventText.c_str();
    event.keyCode = lineCount;
    event.ctrlKey = lineIndex < 0;
    dispatch(&event);
}

std::vector<std::string> QXTextArea::shownBlocks() const
{
    std::vector<std::string> blocks;
    if (QXTextField* title = field())
        blocks.push_back(title->getText());
    for (const QXTextSlice& slice : mSlices)
        blocks.push_back(slice.field ? slice.field->getText() : std::string());
    return blocks;
}

void QXTextArea::setSliceFont(const std::string& font)
{
    setTitleFont(font);
    QXTextField* title = field();
    if (!title)
        return;
    const QXTextFormat& format = title->getTextFormat();
    for (std::size_t i = 0; i < mSlices.size(); ++i) {
        if (QXTextField* sliceField = mSlices[i].field.get()) {
            sliceField->setTextFont(format.fontName, format.size, format.bold, format.italic, format.underline);
            placeSlice(i);
        }
    }
}

float QXTextArea::getTextWidth() const
{
    QXTextField* title = field();
    float width = title ? title->getWidth() : 0.0f;
    // A block's size is its raster's, kept while the raster itself is let go.
    for (const QXTextSlice& slice : mSlices)
        if (slice.field)
            width = std::max(width, static_cast<float>(slice.field->getRasterWidth()));
    return width;
}

float QXTextArea::getTextHeight() const
{
    QXTextField* title = field();
    float height = title ? title->getHeight() : 0.0f;
    for (const QXTextSlice& slice : mSlices)
        if (slice.field)
            height += static_cast<float>(slice.field->getRasterHeight()) - 4.0f;
    return height;
}

// ---- Component operations ----

void QXTextArea::dispose()
{
    disposeSlices();
    QXTextInput::dispose();
}

bool QXTextArea::initWithEmpty()
{
    showDefaultText();
    bool whole = true;
    for (const char* name : {"vscroll", "hscroll"}) {
        QXScroll* bar = QXScroll::createObj();
        if (!bar)
            continue;
        bar->setName(name);
        bar->setVertical(name[0] == 'v');
        whole = bar->initWithEmpty() && whole;
        whole = addPart(this, bar) && whole;
    }
    checkChildComps();
    return whole;
}

void QXTextArea::checkChildComps()
{
    setVScroll(dynamic_cast<QXScroll*>(getChild("vscroll")));
    setHScroll(dynamic_cast<QXScroll*>(getChild("hscroll")));
}

// ---- Scroll bars ----

void QXTextArea::listenBar(QXScroll* bar, bool add)
{
    const QXFunction onChange = QXFunction::fromMethod(this, &QXTextArea::onScrollChange);
    const QXFunction onResize = QXFunction::fromMethod(this, &QXTextArea::onBarResize);
    if (add) {
        bar->setTouchable(true);
        bar->addEventListener(QXUIEvent::CHANGE, onChange);
        bar->addEventListener(QXEvent::RESIZE, onResize);
    } else {
        bar->setTouchable(true);
        bar->removeEventListener(QXUIEvent::CHANGE, onChange);
        bar->removeEventListener(QXEvent::RESIZE, onResize);
    }
}

void QXTextArea::setVScroll(QXScroll* bar)
{
    if (bar == mVScroll.get())
        return;
    if (QXScroll* old = mVScroll.get())
        listenBar(old, false);
    mVScroll = bar;
    if (bar)
        listenBar(bar, true);
    mTextRectDirty = true;
    mScrollBarsDirty = true;
}

void QXTextArea::setHScroll(QXScroll* bar)
{
    if (bar == mHScroll.get())
        return;
    if (QXScroll* old = mHScroll.get())
        listenBar(old, false);
    mHScroll = bar;
    if (bar)
        listenBar(bar, true);
    mTextRectDirty = true;
    mScrollBarsDirty = true;
}

void QXTextArea::onBarResize(void*)
{
    updateContentArea();
}

// The bars are set from the text offsets; the offsets follow only a value
// that moved, so setting a bar from the text comes back unchanged.
void QXTextArea::updateScrollBars()
{
    // The extents are the rasters': a title text set since the last draw
    // is rasterised now rather than at its own draw.
    if (QXTextField* title = field())
        title->prepareRender();
    QXWeakRef<QXTextArea> self(this);
    // A bar's CHANGE listeners may delete the bar or this area.
    auto follow = [&self](QXScroll* bar, float extent, float window, float offset) {
        QXWeakRef<QXScroll> held(bar);
        const bool fits = window >= extent;
        const float value =
            fits ? bar->getMinVal()
                 : bar->getMinVal() + -offset / (extent - window) * (bar->getMaxVal() - bar->getMinVal());
        bar->setCurrVal(value);
        if (held && self)
            bar->setDisable(fits);
    };
    if (QXScroll* bar = mHScroll.get())
        follow(bar, getTextWidth(), mTextRect.width, getTitleOffsetX());
    if (!self)
        return;
    if (QXScroll* bar = mVScroll.get())
        follow(bar, getTextHeight(), mTextRect.height, getTitleOffsetY());
}

void QXTextArea::onScrollChange(void* arg)
{
    auto* event = static_cast<QXEvent*>(arg);
    QXTextField* title = field();
    if (!event || !title)
        return;
    auto* bar = static_cast<QXProgress*>(event->target == mVScroll.get()   ? mVScroll.get()
                                         : event->target == mHScroll.get() ? mHScroll.get()
                                                                           : nullptr);
    if (!bar)
        return;
    const float range = bar->getMaxVal() - bar->getMinVal();
    const float v = range == 0.0f ? 0.0f : (bar->getCurrVal() - bar->getMinVal()) / range;
    // The offsets count from the text rectangle's corner (0 shows the first
    // line and column), the same origin the bars are set from.
    if (bar == mVScroll.get())
        title->setTextOffset(title->getTextOffsetX(), -(getTextHeight() - mTextRect.height) * v);
    else
        title->setTextOffset(-(getTextWidth() - mTextRect.width) * v, title->getTextOffsetY());
    placeSlices();
    if (getTextInput() != this)
        return;
    title->updateLayout();
    updateSelection();
    updateInputPosition();
}

void QXTextArea::onMouseWheel(QXMouseEvent* event, const QXPoint& point)
{
    if (!mIsEditable || !event)
        return;
    QXWeakRef<QXTextArea> self(this);
    event->stopped = true;
    redispatch(event, point);
    if (!self || mShieldUpDown)
        return;
    QXScroll* bar = mVScroll.get();
    if (!bar || bar->isDisable())
        return;
    const float step = event->delta > 0 ? bar->getStepVal() : -bar->getStepVal();
    bar->setCurrVal(bar->getCurrVal() - step);
}

void QXTextArea::setTitleArea(const std::string& text)
{
    QXTextInput::setTitleArea(text);
    delete mTitleAreaCopy;
    mTitleAreaCopy = nullptr;
    if (QXInsets* area = getTitleAreaRecord())
        mTitleAreaCopy = new QXInsets(*area);
    mTextRectDirty = true;
}

void QXTextArea::updateContentArea()
{
    mTextRectDirty = true;
    mScrollBarsDirty = true;
}

void QXTextArea::updateTitleSize(float areaWidth, float areaHeight)
{
    QXTextInput::updateTitleSize(areaWidth, areaHeight);
    for (QXTextSlice& slice : mSlices) {
        if (QXTextField* sliceField = slice.field.get()) {
            sliceField->setAreaWidth(areaWidth);
            sliceField->setAreaHeight(areaHeight);
        }
    }
    mTextRectDirty = true;
}

QXRectangle QXTextArea::measureTextRect(QXRectangle* beside)
{
    QXRectangle rect = getContentAreaRect();
    if (QXScroll* vbar = mVScroll.get())
        rect.width -= vbar->getWidth();
    if (QXScroll* hbar = mHScroll.get())
        rect.height -= hbar->getHeight();
    if (beside)
        *beside = rect;
    if (mTitleAreaCopy) {
        rect.x += mTitleAreaCopy->left;
        rect.y += mTitleAreaCopy->top;
        rect.width -= mTitleAreaCopy->left + mTitleAreaCopy->right;
        rect.height -= mTitleAreaCopy->top + mTitleAreaCopy->bottom;
    }
    rect.empty = rect.width <= 0.0f || rect.height <= 0.0f;
    return rect;
}

void QXTextArea::updateTextRect()
{
    QXRectangle bars;
    const QXRectangle rect = measureTextRect(&bars);
    QXScroll* vbar = mVScroll.get();
    QXScroll* hbar = mHScroll.get();
    if (vbar) {
        vbar->setPositionX(bars.x + bars.width);
        vbar->setPositionY(bars.y);
        vbar->setHeight(bars.height);
    }
    if (hbar) {
        hbar->setPositionX(bars.x);
        hbar->setPositionY(bars.y + bars.height);
        hbar->setWidth(bars.width);
    }
    mTextRect = rect;
    if (QXTextField* title = field()) {
        title->setAreaWidth(getWidth());
        title->setAreaHeight(getHeight());
        title->setTextRect(rect);
    }
    for (QXTextSlice& slice : mSlices) {
        if (QXTextField* sliceField = slice.field.get()) {
            sliceField->setAreaWidth(getWidth());
            sliceField->setAreaHeight(getHeight());
            sliceField->setTextRect(rect);
        }
    }
}

void QXTextArea::prepareRender()
{
    // A new size is told to RESIZE listeners, which may delete the area.
    QXWeakRef<QXTextArea> self(this);
    QXTextInput::prepareRender();
    if (!self)
        return;
    if (mTextRectDirty) {
        mTextRectDirty = false;
        updateTextRect();
    }
    // A title text set from outside (setTitleText) changes the extent the
    // bars follow: its raster is due, and the bars with it.
    QXTextField* title = field();
    if (mScrollBarsDirty || (title && title->isImageDirty())) {
        mScrollBarsDirty = false;
        updateScrollBars();
        if (!self)
            return;
    }
    // The highlight covers the lines shown when it was made: after a
    // scroll or a resize it is made again for those shown now.
    if (sSelectShown && getTextInput() == this && !(currentView() == mHighlightView))
        updateSelection();
}

void QXTextArea::render(QXRenderStateStack* stack)
{
    // The children's layout dispatches (the bars' RESIZE): a listener may
    // delete the area or give it a new text meanwhile.
    QXWeakRef<QXTextArea> self(this);
    QXComponent::render(stack);
    if (!self)
        return;
    // In block order; blocks away from the shown lines have no raster and
    // nothing to draw.
    for (std::size_t i = 0; i < mSlices.size(); ++i) {
        QXTextField* sliceField = mSlices[i].field.get();
        if (!sliceField)
            continue;
        settleBlock(sliceField, mSlices[i].firstLine, nextFirstLine(i));
        if (!sliceField->isRasterDropped())
            sliceField->render(stack);
    }
    QXImage* caret = getCaret();
    QXTextField* title = field();
    if (getTextInput() != this || !caret || !caret->visible || !title)
        return;
    const int index = std::clamp(QXTextField::sSelectIndex, 0, static_cast<int>(mTitleText.size()));
    const QXTextIndex& lines = textIndex();
    const int line = lines.lineOf(index);
    const int col = index - lines.lineStart(line);
    const int size = fontSize();
    const float x = static_cast<float>((cellWidth() * col) / 2) + title->offsetX + 1.0f;
    const float y = static_cast<float>((size + 2) * line) + title->offsetY + 2.0f;
    caret->setOffset(x, y);
    const QXRectangle& r = mTextRect;
    if (x + 1.0f >= r.x && x - 5.0f <= r.x + r.width && y + static_cast<float>(size + 2) >= r.y && y <= r.y + r.height)
        caret->render(stack);
}

// ---- Focus, selection, IME ----

void QXTextArea::setTextInput(int caretIndex)
{
    if (!mIsEditable)
        return;
    if (getTextInput() == this) {
        blinkRestart();
    } else {
        const bool placeholder = mShowDefault;
        mShowDefault = false;
        if (!takeFocus())
            return;
        if (placeholder) {
            setTitleText(std::string());
            if (QXTextField* title = field()) {
                const QXTextFormat& format = title->getTextFormat();
                title->setTextColor(mTitleColor, mTitleShadow, format.bkColor, format.unshadow);
            }
        }
    }
    if (getTextInput() != this)
        return;
    int index = snapInText(std::clamp(caretIndex, 0, static_cast<int>(mTitleText.size())));
    QXTextField::sSelectIndex = QXTextField::sSelectIndexEnd = index;
    updateInputPosition();
    ensureVisible(index);
    mDragSelect = true;
    afterInput();
    mScrollBarsDirty = true;
}

void QXTextArea::updateInputPosition()
{
    QXTextInput* input = getTextInput();
    QXStage* stage = QXStage::instance();
    if (input != this || !stage)
        return;
    QXTextField* title = field();
    const int length = static_cast<int>(mTitleText.size());
    const int start = std::clamp(std::min(QXTextField::sSelectIndex, QXTextField::sSelectIndexEnd), 0, length);
    QXPoint p = rootPoint();
    const int size = fontSize();
    const QXTextIndex& lines = textIndex();
    const int line = lines.lineOf(start);
    float x =
        static_cast<float>((cellWidth() * (start - lines.lineStart(line))) / 2) + (title ? title->offsetX : 0.0f) + p.x;
    float y = static_cast<float>((size + 2) * line) + (title ? title->offsetY : 0.0f) + p.y;
    x = std::clamp(static_cast<float>(ScriptNumber::toInteger<int>(x)), p.x, std::max(p.x, p.x + getWidth()));
    y = std::clamp(static_cast<float>(ScriptNumber::toInteger<int>(y)), p.y, std::max(p.y, p.y + getHeight()));
    stage->setInputPosition(ScriptNumber::toInteger<int>(x), ScriptNumber::toInteger<int>(y));
    sLastInputPoint = QXPoint(x, y);
}

QXTextArea::HighlightView QXTextArea::currentView()
{
    HighlightView view;
    shownLines(&view.first, &view.last);
    if (QXTextField* title = field()) {
        view.offsetX = title->offsetX;
        view.offsetY = title->offsetY;
    }
    return view;
}

void QXTextArea::updateSelection()
{
    hideSelection();
    QXTextField* title = field();
    if (!title)
        return;
    const int length = static_cast<int>(mTitleText.size());
    const int start = std::clamp(std::min(QXTextField::sSelectIndex, QXTextField::sSelectIndexEnd), 0, length);
    const int end = std::clamp(std::max(QXTextField::sSelectIndex, QXTextField::sSelectIndexEnd), 0, length);
    if (start >= end)
        return;
    sSelectShown = true;
    // Only the lines shown are highlighted, an image each: a selection of a
    // long text would otherwise make an image per line, kept for the
    // program's life. A scroll or a resize makes them again (prepareRender).
    mHighlightView = currentView();
    const QXTextIndex& lines = textIndex();
    const int line0 = lines.lineOf(start);
    const int lineN = lines.lineOf(end);
    const long long cell = cellWidth();
    const int size = fontSize();
    const float col0 = static_cast<float>((cell * (start - lines.lineStart(line0))) / 2);
    int k = 0;
    for (int line = std::max(line0, mHighlightView.first); line <= std::min(lineN, mHighlightView.last); ++line) {
        const int first = line == line0 ? start : lines.lineStart(line);
        // A line before the last is selected with its line end.
        const int last = line == lineN ? end : lines.lineEnd(line) + 1;
        if (last <= first)
            continue;
        QXImage* image = selectImage(k);
        if (!image)
            break;
        image->setWidth(static_cast<float>((cell * (last - first)) / 2));
        image->setHeight(static_cast<float>(size + 2));
        image->setOffset(title->offsetX + 1.0f + (line == line0 ? col0 : 0.0f),
                         static_cast<float>((size + 2) * static_cast<long long>(line)) + title->offsetY + 2.0f);
        sSelectCount = ++k;
    }
}

void QXTextArea::setSelectIndex(int start, int end)
{
    QXTextInput::setSelectIndex(start, end);
}

void QXTextArea::ensureVisible(int pos)
{
    QXTextField* title = field();
    if (!title)
        return;
    pos = std::clamp(pos, 0, static_cast<int>(mTitleText.size()));
    setTextOffsets(visibleOffsetX(pos, 0, nullptr), visibleOffsetY(lineAt(pos)));
}

float QXTextArea::visibleOffsetX(int pos, int before, bool* applied) const
{
    QXTextField* title = field();
    const float innerWidth = title->getInnerWidth();
    const float x = static_cast<float>((fontSize() * (pos - lineStartAt(pos))) / 2);
    const float offsetX = title->getTextOffsetX();
    float result = offsetX;
    if (offsetX > innerWidth - x)
        result = innerWidth - x;
    else if (static_cast<float>(before) - x > offsetX)
        result = static_cast<float>(before) - x;
    if (applied)
        *applied = result != offsetX;
    return result;
}

float QXTextArea::visibleOffsetY(int line) const
{
    QXTextField* title = field();
    const float innerHeight = title->getInnerHeight();
    const float h = static_cast<float>(fontSize() + 2);
    const float offsetY = title->getTextOffsetY();
    if (offsetY > innerHeight - static_cast<float>(line + 1) * h - 4.0f)
        return innerHeight - static_cast<float>(line + 1) * h - 4.0f;
    if (-(h * static_cast<float>(line)) > offsetY)
        return -(h * static_cast<float>(line));
    return offsetY;
}

float QXTextArea::longestLineOffsetX() const
{
    QXTextField* title = field();
    const int longest = textIndex().longestLine();
    // A text that shrank needs less scrolling: the offset comes back toward
    // the start, never past it.
    const float y = title->getInnerWidth() -
                    static_cast<float>((static_cast<long long>(fontSize()) * static_cast<long long>(longest)) / 2);
    return y > title->getTextOffsetX() ? std::min(y, 0.0f) : title->getTextOffsetX();
}

void QXTextArea::setTextOffsets(float offsetX, float offsetY)
{
    QXTextField* title = field();
    if (offsetX == title->getTextOffsetX() && offsetY == title->getTextOffsetY())
        return;
    title->setTextOffset(offsetX, offsetY);
    // The blocks follow the title both ways (placeSlice).
    placeSlices();
}

// ---- Mouse ----

bool QXTextArea::inTextRect(const QXPoint& point, bool edgesIncluded) const
{
    QXTextField* title = field();
    if (!title)
        return false;
    QXRectangle rect = title->getTextRect();
    if (edgesIncluded)
        return point.x >= rect.x && point.x <= rect.x + rect.width && point.y >= rect.y &&
               point.y <= rect.y + rect.height;
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

int QXTextArea::positionAt(const QXPoint& point, bool round) const
{
    QXTextField* title = field();
    if (!title)
        return 0;
    QXRectangle rect = title->getTextRect();
    const float px = std::clamp(point.x, rect.x, rect.x + rect.width);
    const float py = std::clamp(point.y, rect.y, rect.y + rect.height);
    const int size = fontSize();
    const QXTextIndex& lines = textIndex();
    int line = std::max(0, ScriptNumber::toInteger<int>((py - title->offsetY) / static_cast<float>(size + 2)));
    line = std::min(line, lines.lineCount() - 1);
    const int first = lines.lineStart(line);
    const int end = lines.lineEnd(line);
    const int half = std::max(1, cellWidth() / 2);
    const float q = (px - title->offsetX) / static_cast<float>(half);
    int i = ScriptNumber::toInteger<int>(q);
    if (round && q - static_cast<float>(i) >= 0.5f)
        ++i;
    // Saturated: a column far past a long line's end stays within it.
    const long long column = std::clamp<long long>(static_cast<long long>(first) + i, first, end);
    return snapInText(static_cast<int>(column));
}

void QXTextArea::notifyLine(int pos, bool alt, bool shift)
{
    const std::string& text = mTitleText;
    const QXTextIndex& lines = textIndex();
    const int line = lines.lineOf(pos);
    const int first = lines.lineStart(line);
    const int end = lines.lineEnd(line);
    std::string charText = text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(end - first)) + "\t" +
                           std::to_string(pos) + "\t" + std::to_string(line) + "\t" + std::to_string(first) + "\t" +
                           std::to_string(end);
    QXKeyboardEvent event;
    event.target = this;
    event.type = QXKeyboardEvent::KEY_CODE;
    event.charText = charText.c_str();
    event.keyCode = lines.lineCount();
    event.altKey = alt;
    event.shiftKey = shift;
    dispatch(&event);
}

void QXTextArea::onMouseDown(QXMouseEvent* event, const QXPoint& point)
{
    if (!mIsEditable || QXUIManager::getTouchComp() != this)
        return;
    QXWeakRef<QXTextArea> self(this);
    QXComponent::onMouseDown(event, point);
    if (!self || !field() || !inTextRect(point, true))
        return;
    if (getTextInput() != this) {
        const bool placeholder = mShowDefault;
        mShowDefault = false;
        if (!takeFocus())
            return;
        if (placeholder) {
            setTitleText(std::string());
            if (QXTextField* title = field()) {
                const QXTextFormat& format = title->getTextFormat();
                title->setTextColor(mTitleColor, mTitleShadow, format.bkColor, format.unshadow);
            }
        }
    } else {
        blinkRestart();
    }
    if (getTextInput() != this)
        return;
    const int pos = positionAt(point, true);
    QXTextField::sSelectIndex = QXTextField::sSelectIndexEnd = pos;
    updateInputPosition();
    ensureVisible(pos);
    mDragSelect = true;
    afterInput();
    mScrollBarsDirty = true;
    if (mUseLuaCode && event && event->ctrlKey)
        notifyLine(pos, true, false);
}

void QXTextArea::onMouseMove(QXMouseEvent* event, const QXPoint& point)
{
    if (!mUseLuaCode || !event || !event->ctrlKey || !inTextRect(point, true))
        return;
    notifyLine(positionAt(point, true), false, true);
}

void QXTextArea::onMouseDrag(QXMouseEvent* event, const QXPoint& point)
{
    QXWeakRef<QXTextArea> self(this);
    QXComponent::onMouseDrag(event, point);
    if (!self || !mDragSelect || !field() || getTextInput() != this)
        return;
    const int pos = positionAt(point, false);
    QXTextField::sSelectIndexEnd = pos;
    if (pos == QXTextField::sSelectIndex)
        return;
    updateInputPosition();
    // Across lines only: along a line the drag-scroll tick moves the text.
    if (QXTextField* title = field())
        setTextOffsets(title->getTextOffsetX(), visibleOffsetY(lineAt(pos)));
    updateSelection();
    stopBlink();
    sLastDragPoint = point;
    const QXRectangle rect = field()->getTextRect();
    const bool outside =
        point.x < rect.x || point.x > rect.x + rect.width || point.y < rect.y || point.y > rect.y + rect.height;
    QXScheduler* scheduler = QXScheduler::instance();
    if (outside && !sDragScroll && scheduler) {
        sDragScroll =
            scheduler->repeatCall(QXFunction::fromFunction(&QXTextArea::areaDragTick), kDragScrollMs, 0, nullptr);
        sDragScrolling = true;
    } else if (!outside && sDragScroll) {
        stopCall(sDragScroll);
        sDragScrolling = false;
    }
    mScrollBarsDirty = true;
}

void QXTextArea::areaDragTick(void*)
{
    auto* area = dynamic_cast<QXTextArea*>(getTextInput());
    if (!area || !area->field())
        return;
    area->clampSelectionInText();
    const int anchor = QXTextField::sSelectIndex;
    const QXTextIndex& index = area->textIndex();
    const int line = index.lineOf(anchor);
    const int first = index.lineStart(line);
    const int end = index.lineEnd(line);
    const int lines = area->mTitleText.empty() ? 0 : index.lineCount();
    const QXRectangle rect = area->field()->getTextRect();
    const QXPoint& p = sLastDragPoint;
    sFiringCall = sDragScroll.get();
    if (p.x < rect.x && QXTextField::sSelectIndexEnd > first)
        area->moveCaret(1, false);
    else if (p.x > rect.x + rect.width && QXTextField::sSelectIndexEnd < end)
        area->moveCaret(2, false);
    else if (p.y < rect.y && line > 0)
        area->moveCaret(5, false);
    else if (p.y > rect.y + rect.height && line < lines - 1)
        area->moveCaret(6, false);
    sFiringCall = nullptr;
    area->updateSelection();
}

void QXTextArea::onDoubleClick(QXMouseEvent* event, const QXPoint& point)
{
    QXWeakRef<QXTextArea> self(this);
    QXComponent::onDoubleClick(event, point);
    if (!self || !field() || getTextInput() != this || mTitleText.empty() || !inTextRect(point, false))
        return;
    const std::string& text = mTitleText;
    const int length = static_cast<int>(text.size());
    const int pos = positionAt(point, true);
    QXTextField::sSelectIndex = pos;
    int start = 0;
    int end = length;
    if (mUseLuaCode) {
        std::size_t to = static_cast<std::size_t>(snapInText(pos));
        start = static_cast<int>(wordStart(text, to));
        while (to < text.size() && isWordCharacter(text, to))
            to += Win32Shim_CharSize(text, to);
        end = static_cast<int>(to);
    } else {
        start = lineStartAt(pos);
        end = lineEndAt(pos);
    }
    setSelectIndex(start, end);
}

// ---- Keys ----

void QXTextArea::moveCaret(int code, bool fromKey)
{
    if (getTextInput() != this)
        return;
    const std::string& text = mTitleText;
    const int length = static_cast<int>(text.size());
    clampSelectionInText();
    int pos = fromKey ? QXTextField::sSelectIndex : QXTextField::sSelectIndexEnd;
    const QXTextIndex& lines = textIndex();
    const int line = lines.lineOf(pos);
    const int first = lines.lineStart(line);
    const int col = pos - first;
    if (code == 5 || code == 7) {
        if (pos > 0 && first > 0) {
            const int prevFirst = lines.lineStart(line - 1);
            const int prevLen = first - 1 - prevFirst;
            pos = prevLen < col ? first - 1 : prevFirst + col;
            pos = snapInText(pos);
        }
    } else if (code == 6 || code == 8) {
        const int end = lines.lineEnd(line);
        if (pos < length && end < length) {
            const int nextFirst = end + 1;
            const int nextLen = lines.lineEnd(line + 1) - nextFirst;
            pos = nextFirst + std::min(col, nextLen);
            if (snapInText(pos) != pos)
                pos = std::min(length, charAfter(text, snapInText(pos)));
        }
    } else if (code == 1 || code == 3) {
        if (pos > 0)
            pos = charBeforeInText(pos);
    } else if (code == 2 || code == 4) {
        if (pos < length)
            pos = std::min(length, charAfter(text, pos));
    } else {
        return;
    }
    ensureVisible(pos);
    if (fromKey) {
        blinkRestart();
        QXTextField::sSelectIndex = pos;
    }
    hideSelection();
    QXTextField::sSelectIndexEnd = pos;
    updateInputPosition();
    mScrollBarsDirty = true;
}

void QXTextArea::handleKeyDown(int keyCode)
{
    int code = 0;
    if (keyCode < 0) {
        code = -keyCode;
    } else if (keyCode == kKeyUp || keyCode == kKeyDown) {
        if (mShieldUpDown)
            return;
        code = keyCode == kKeyUp ? 5 : 6;
    } else if (keyCode == kKeyLeft) {
        code = 1;
    } else if (keyCode == kKeyRight) {
        code = 2;
    }
    if (code == 0)
        return;
    QXWeakRef<QXTextArea> self(this);
    moveCaret(code, true);
    QXScheduler* scheduler = QXScheduler::instance();
    if (!self || !scheduler)
        return;
    if (keyCode > 0) {
        stopCall(sKeyRepeat);
        sKeyRepeat =
            scheduler->delayCall(QXFunction::fromFunction(&QXTextInput::repeatTick), kRepeatDelayMs, codeArg(code));
    } else if (code == 1 || code == 2 || code == 5 || code == 6) {
        stopCall(sKeyRepeat);
        sKeyRepeat =
            scheduler->repeatCall(QXFunction::fromFunction(&QXTextInput::repeatTick), kRepeatMs, 0, codeArg(code + 2));
    }
}

void QXTextArea::handleChar(QXKeyboardEvent* event)
{
    const std::string typed = event->charText;
    const int c = static_cast<signed char>(typed.empty() ? 0 : typed[0]);
    clampSelectionInText();
    const int selLen = std::abs(QXTextField::sSelectIndexEnd - QXTextField::sSelectIndex);
    if (c == 27 || (c == 9 && mUseLuaCode && selLen > 0)) {
        afterInput();
        return;
    }
    if (c == 13 && mUseLuaCode && mSkipReturn) {
        mSkipReturn = false;
        afterInput();
        return;
    }
    // Enter becomes the newline it inserts, for every later listener of the
    // same key as well. The text is the producer's (one byte, for a code
    // below 0x80): the record is pointed at a newline of ours instead of
    // being written through.
    if (c == 13) {
        static const char kNewline[] = "\n";
        event->charText = kNewline;
    }
    const QXTextInputKeys::Outcome outcome = QXTextInputKeys::handle(*this, c, selLen);
    if (outcome == QXTextInputKeys::Outcome::Ignored)
        return;
    if (outcome == QXTextInputKeys::Outcome::Other && !insertTyped(c, typed, selLen))
        return;
    if (QXTextInput* focused = getTextInput())
        focused->afterInput();
}

// Enter, Tab and the characters typed: false when c inserts nothing and is
// not reported.
bool QXTextArea::insertTyped(int c, std::string typed, int selLen)
{
    switch (c) {
    case 13:
    case 10: {
        std::string text = "\n";
        if (mUseLuaCode) {
            const int pos = QXTextField::sSelectIndex;
            const int first = lineStartAt(pos);
            if (pos > 0 && first > 0) {
                int spaces = 0;
                while (first + spaces < static_cast<int>(mTitleText.size()) &&
                       mTitleText[static_cast<std::size_t>(first + spaces)] == ' ')
                    ++spaces;
                text.append(static_cast<std::size_t>(spaces), ' ');
            }
        }
        insertText(text);
        break;
    }
    default:
        if (c >= 1 && c <= 26 && c != 9)
            return false;
        if (mUseLuaCode && mUseHalfWidth)
            typed = halfWidth(typed, sHalfWidthState);
        if (typed.empty() && selLen == 0)
            return false;
        insertText(filterInsertion(typed));
        break;
    }
    return true;
}

// ---- Editing ----

std::string QXTextArea::filterInsertion(const std::string& text)
{
    return QXUtils::replaceString(QXUtils::replaceString(text, "\t", "    "), "\r", "");
}

int QXTextArea::maxTextLength() const
{
    return kMaxAreaTextBytes;
}

void QXTextArea::replaceText(int start, int length, const std::string& inserted, const std::string& removed)
{
    // The index follows the edit: built again, it would cost each keystroke
    // the whole text.
    textIndex();
    if (!mUseSliceTitles) {
        const std::size_t expected = mTitleText.size() - static_cast<std::size_t>(length) + inserted.size();
        QXTextInput::replaceText(start, length, inserted, removed);
        if (mTitleText.size() == expected)
            mIndex.edit(mTitleText, start, length, static_cast<int>(inserted.size()));
        else
            mIndex.forget();
        return;
    }
    // Edited in place: only the blocks around the edit are shown again.
    const int line = mIndex.lineOf(start);
    mTitleText.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(length), inserted);
    mIndex.edit(mTitleText, start, length, static_cast<int>(inserted.size()));
    setSliceTitles(mTitleText, line, newlines(removed), newlines(inserted));
}

void QXTextArea::scrollAfterInsert(int selLen)
{
    QXTextField* title = field();
    if (!title)
        return;
    const int pos = std::clamp(QXTextField::sSelectIndex, 0, static_cast<int>(mTitleText.size()));
    bool applied = false;
    float offsetX = visibleOffsetX(pos, 0, &applied);
    // A replaced selection may have held the longest line.
    if (!applied && selLen > 0)
        offsetX = longestLineOffsetX();
    setTextOffsets(offsetX, visibleOffsetY(lineAt(pos)));
    mScrollBarsDirty = true;
}

void QXTextArea::scrollAfterDelete()
{
    QXTextField* title = field();
    if (!title)
        return;
    const std::string& text = mTitleText;
    const int pos = std::clamp(QXTextField::sSelectIndex, 0, static_cast<int>(text.size()));
    // The character before the caret stays in view with it.
    const int size = fontSize();
    const int before = pos == lineStartAt(pos) ? 0 : (size * (pos - charBeforeInText(pos))) / 2;
    bool applied = false;
    float offsetX = visibleOffsetX(pos, before, &applied);
    if (!applied)
        offsetX = longestLineOffsetX();
    setTextOffsets(offsetX, visibleOffsetY(lineAt(pos)));
    mScrollBarsDirty = true;
}
