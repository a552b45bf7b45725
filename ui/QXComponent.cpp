#include "ui/QXComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "core/QXEvent.h"
#include "core/QXFunctionCall.h"
#include "core/QXLifetime.h"
#include "core/QXMouseEvent.h"
#include "core/QXObjEvent.h"
#include "core/QXScheduler.h"
#include "core/QXUIEvent.h"
#include "core/QXXML.h"
#include "core/ScriptNumber.h"
#include "display/QXImage.h"
#include "display/QXInsets.h"
#include "display/QXRenderStateStack.h"
#include "platform/win32/QXPlatform.h"
#include "ui/QXComponentGrid.h"
#include "ui/QXLayout.h"
#include "ui/QXTab.h"
#include "ui/QXTextField.h"
#include "ui/QXWidgetFactory.h"
#include "win32/AnsiText.h"

QX_DEFINE_TYPE_SIZED(QXComponent, QXSprite, 476)

QXFunctionCall* QXComponent::sFiringFrameTimer = nullptr;

namespace {

// Pieces between commas, empty ones kept, the last one always there.
std::vector<std::string> splitPieces(const std::string& text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// sscanf "%d" of a piece; 0 when it does not begin with a number.
int pieceValue(const std::string& piece)
{
    int value = 0;
    if (std::sscanf(piece.c_str(), "%d", &value) != 1)
        return 0;
    return value;
}

// The rule of grids and areas: four pieces, at least one non-zero.
bool readInsets(const std::string& text, QXInsets*& record)
{
    std::vector<std::string> pieces = splitPieces(text);
    int values[4] = {0, 0, 0, 0};
    bool any = false;
    if (pieces.size() == 4) {
        for (int i = 0; i < 4; ++i) {
            values[i] = pieceValue(pieces[static_cast<std::size_t>(i)]);
            any = any || values[i] != 0;
        }
    }
    if (!any) {
        delete record;
        record = nullptr;
        return false;
    }
    if (!record)
        record = new QXInsets();
    record->left = static_cast<float>(values[0]);
    record->top = static_cast<float>(values[1]);
    record->right = static_cast<float>(values[2]);
    record->bottom = static_cast<float>(values[3]);
    return true;
}

// Values past an int read back as its largest (or smallest), not with the
// sign flipped, so a saved layout keeps them.
std::string fourNumbers(float a, float b, float c, float d)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", ScriptNumber::toInteger<int>(a), ScriptNumber::toInteger<int>(b),
                  ScriptNumber::toInteger<int>(c), ScriptNumber::toInteger<int>(d));
    return text;
}

// The title's "\\n" escapes as line ends, read a character at a time: the
// second byte of a double-byte character may be a backslash, and it and a
// following "n" are no escape.
std::string unescapeLineEnds(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t size = Win32Shim_CharSize(text, at);
        if (size == 1 && text[at] == '\\' && at + 1 < text.size() && text[at + 1] == 'n') {
            out += '\n';
            at += 2;
            continue;
        }
        out.append(text, at, size);
        at += size;
    }
    return out;
}

std::string replaceAll(const std::string& text, const std::string& from, const std::string& to)
{
    std::string out;
    std::size_t start = 0;
    while (true) {
        std::size_t found = text.find(from, start);
        if (found == std::string::npos) {
            out.append(text, start, std::string::npos);
            return out;
        }
        out.append(text, start, found - start);
        out += to;
        start = found + from.size();
    }
}

// Layout files hold UTF-8; the engine keeps texts in the ANSI code page.
std::string convertText(const std::string& text, bool fromUtf8)
{
    QXPlatform* platform = QXPlatform::instance;
    if (!platform || text.empty())
        return text;
    const char* converted = platform->convert(text.c_str(), fromUtf8);
    return converted ? std::string(converted) : std::string();
}

bool pieceOn(const std::vector<std::string>& pieces, std::size_t index)
{
    return index < pieces.size() && !pieces[index].empty() && pieceValue(pieces[index]) != 0;
}

// Positions and sizes come from layout files too: a number past an int (or
// NaN) saturates instead of being cast, which is undefined.
int truncated(float value)
{
    return ScriptNumber::toInteger<int>(value);
}

// What is stored of a place, size or fraction: NaN counts 0 and an infinity
// saturates the way the layout's whole numbers do, so no later sum or
// product of the layout turns into NaN.
float finitePart(float value)
{
    return std::isfinite(value) ? value : static_cast<float>(truncated(value));
}

}  // namespace

QXComponent::~QXComponent()
{
    leaveTabs();
    stopFrameTimer();
    // A skin that engine holders still count on outlives this free: it
    // keeps nothing of the records freed below.
    if (mBackground)
        mBackground->dropLentGrids();
    // Freeing one the dispose pool holds takes it out of the pool.
    QXLifetime::free(mBackground.get());
    QXLifetime::free(mOwnTitle.get());
    delete mTitleArea;
    delete mSizeGrid;
    delete mSizeClips;
    delete mContentArea;
    QXComponentGrid::forget(this);
}

void QXComponent::detachForDelete()
{
    // Dead to scripts from now on: its tabs close up over it at once.
    leaveTabs();
    QXSprite::detachForDelete();
}

void QXComponent::leaveTabs()
{
    // Each tab takes itself out of the list as it lets go.
    while (!mListingTabs.empty())
        mListingTabs.back()->partGone(this);
}

void QXComponent::dispose()
{
    // Joins the dispose pool, to be freed at the end of the frame, unless
    // it keeps itself (then dispose only lets go of its listeners).
    mDisposed = mDisposed || autoDispose;
    stopFrameTimer();
    // A skin let go of here may outlive the component (a script retained
    // it): it keeps nothing of the component's records.
    if (mBackground) {
        mBackground->dropLentGrids();
        mBackground->dispose();
        mBackground = nullptr;
    }
    if (mOwnTitle) {
        mOwnTitle->dispose();
        mOwnTitle = nullptr;
    }
    QXWeakRef<QXComponent> self(this);
    QXEvent event(this, QXObjEvent::OBJ_DISPOSE);
    dispatch(&event);
    if (self)
        QXSprite::dispose();
}

bool QXComponent::releaseHeld(QXObject* held)
{
    // The grids and insets are the component's records: a skin or title
    // that outlives its let-go (a script retained it) must not point at
    // them once the component goes.
    if (held && held == mBackground.get()) {
        mBackground->dropLentGrids();
        mBackground.reset();
    }
    if (held && held == mOwnTitle.get()) {
        mOwnTitle->setInsets(nullptr);
        mOwnTitle.reset();
    }
    return true;
}

// ---- State and skins ----

void QXComponent::setState(int state)
{
    if (state == mState)
        return;
    mState = state;
    applyStateSkin(state);
}

void QXComponent::applyStateSkin(int state)
{
    if (!mSkinHover.empty() || !mSkinPressed.empty()) {
        switch (state) {
        case STATE_NORMAL:
            setBackground(mSkinNormal);
            break;
        case STATE_HOVER:
            setBackground(mSkinHover);
            break;
        case STATE_PRESSED:
            setBackground(mSkinPressed);
            break;
        default:
            setBackground(std::string());
            break;
        }
    }
    applyStateClip(state);
}

void QXComponent::applyStateClip(int state)
{
    if (!mSizeClips)
        return;
    if (mSizeClips->rows == 3.0f)
        mSizeClips->row = static_cast<float>(state);
    else if (mSizeClips->rows == 2.0f)
        mSizeClips->row = static_cast<float>(state < 1 ? state : 1);
}

void QXComponent::setStateSkin(const std::string& url, int state)
{
    if (state == STATE_NORMAL)
        mSkinNormal = url;
    else if (state == STATE_HOVER)
        mSkinHover = url;
    else if (state == STATE_PRESSED)
        mSkinPressed = url;
    if (state == mState)
        setBackground(url);
}

void QXComponent::setBackground(const std::string& url)
{
    if (mBackground) {
        if (mBackground->getResUrl() == url)
            return;
        mBackground->setTextureFile(url, getLoadPriority());
        return;
    }
    mBackground = QXImage::createObj();
    if (!mBackground)
        return;
    mBackground->setHolder(this);
    mBackground->setColor(((mBackgroundColor >> 16) & 0xFF) / 255.0f, ((mBackgroundColor >> 8) & 0xFF) / 255.0f,
                          (mBackgroundColor & 0xFF) / 255.0f);
    mBackground->sizeGrid = mSizeGrid;
    mBackground->lendClipGrid(mSizeClips);
    mBackground->width = getWidth();
    mBackground->height = getHeight();
    mBackground->setTextureFile(url, getLoadPriority());
}

void QXComponent::setBackgroundColor(unsigned int rgb)
{
    mBackgroundColor = rgb;
    if (!mBackground)
        return;
    QXColor& color = mBackground->getColor();
    color.r = ((rgb >> 16) & 0xFF) / 255.0f;
    color.g = ((rgb >> 8) & 0xFF) / 255.0f;
    color.b = (rgb & 0xFF) / 255.0f;
}

// ---- Grids and areas ----

void QXComponent::setSizeGrid(const std::string& text)
{
    readInsets(text, mSizeGrid);
    if (mBackground)
        mBackground->sizeGrid = mSizeGrid;
}

std::string QXComponent::getSizeGrid() const
{
    return mSizeGrid ? fourNumbers(mSizeGrid->left, mSizeGrid->top, mSizeGrid->right, mSizeGrid->bottom)
                     : std::string();
}

void QXComponent::setContentArea(const std::string& text)
{
    readInsets(text, mContentArea);
    updateContentArea();
}

std::string QXComponent::getContentArea() const
{
    return mContentArea ? fourNumbers(mContentArea->left, mContentArea->top, mContentArea->right, mContentArea->bottom)
                        : std::string();
}

void QXComponent::setTitleArea(const std::string& text)
{
    readInsets(text, mTitleArea);
    if (QXTextField* title = ownTitle())
        title->setInsets(mTitleArea);
}

std::string QXComponent::getTitleArea() const
{
    return mTitleArea ? fourNumbers(mTitleArea->left, mTitleArea->top, mTitleArea->right, mTitleArea->bottom)
                      : std::string();
}

void QXComponent::setSizeClips(const std::string& text)
{
    std::vector<std::string> pieces = splitPieces(text);
    bool valid = pieces.size() == 4 && !pieces[0].empty() && !pieces[1].empty() && pieceValue(pieces[0]) != 0 &&
                 pieceValue(pieces[1]) != 0;
    if (valid) {
        if (!mSizeClips)
            mSizeClips = new QXSizeClips();
        mSizeClips->cols = static_cast<float>(pieceValue(pieces[0]));
        mSizeClips->rows = static_cast<float>(pieceValue(pieces[1]));
        mSizeClips->col = static_cast<float>(pieceValue(pieces[2]));
        mSizeClips->row = static_cast<float>(pieceValue(pieces[3]));
    } else {
        if (mBackground)
            mBackground->lendClipGrid(nullptr);
        delete mSizeClips;
        mSizeClips = nullptr;
    }
    if (mBackground)
        mBackground->lendClipGrid(mSizeClips);
    applyStateClip(mState);
}

std::string QXComponent::getSizeClips() const
{
    return mSizeClips ? fourNumbers(mSizeClips->cols, mSizeClips->rows, mSizeClips->col, mSizeClips->row)
                      : std::string();
}

QXRectangle QXComponent::getContentAreaRect()
{
    float w = getWidth();
    float h = getHeight();
    if (!mContentArea)
        return QXRectangle(0.0f, 0.0f, w, h);
    return QXRectangle(mContentArea->left, mContentArea->top, w - mContentArea->left - mContentArea->right,
                       h - mContentArea->top - mContentArea->bottom);
}

// ---- Title ----

QXTextField* QXComponent::getTitle() const
{
    return mIsOuterTitle ? mOuterTitle.get() : mOwnTitle.get();
}

void QXComponent::setTitleText(const std::string& text)
{
    std::string converted = mIsTextInput ? text : unescapeLineEnds(text);
    fitTitleText(converted);
    if (mIsOuterTitle) {
        mTitleText = converted;
        return;
    }
    if (mOwnTitle && mTitleText == converted)
        return;
    if (!mOwnTitle) {
        mOwnTitle = QXTextField::createObj();
        if (!mOwnTitle)
            return;
        mOwnTitle->setHolder(this);
        mOwnTitle->setInput(mIsTextInput);
        mOwnTitle->setTextColor(mTitleColor, mTitleShadow, mTitleBKColor, mTitleUnshadow);
        mOwnTitle->setTextAlign(mTitleAlign);
        mOwnTitle->setInsets(mTitleArea);
        mOwnTitle->setAreaWidth(getWidth());
        mOwnTitle->setAreaHeight(getHeight());
        setTitleFont(mTitleFont);
    }
    mTitleText = converted;
    mOwnTitle->setText(converted);
}

std::string QXComponent::getTitleText() const
{
    QXTextField* title = getTitle();
    const std::string& source = (mTextInput && title) ? title->getText() : mTitleText;
    if (mIsTextInput)
        return mShowDefault ? std::string() : source;
    return replaceAll(source, "\n", "\\n");
}

void QXComponent::setTitleFont(const std::string& text)
{
    std::vector<std::string> pieces = splitPieces(text);
    if (pieces.size() < 2 || pieces[0].empty() || pieceValue(pieces[1]) == 0)
        return;
    mTitleFont = text;
    if (QXTextField* title = ownTitle())
        title->setTextFont(pieces[0], pieceValue(pieces[1]), pieceOn(pieces, 2), pieceOn(pieces, 3),
                           pieceOn(pieces, 4));
}

void QXComponent::setTitleAlign(int align)
{
    mTitleAlign = align;
    if (QXTextField* title = ownTitle())
        title->setTextAlign(align);
}

void QXComponent::setTitleColor(unsigned int color, unsigned int shadow, unsigned int bkColor, bool unshadow)
{
    mTitleColor = color;
    mTitleShadow = shadow;
    mTitleBKColor = bkColor;
    mTitleUnshadow = unshadow;
    if (QXTextField* title = ownTitle())
        title->setTextColor(color, shadow, bkColor, unshadow);
}

void QXComponent::setOuterTitle(QXTextField* field, float px, float py)
{
    if (field) {
        if (mOwnTitle && !mIsOuterTitle) {
            mOwnTitle->dispose();
            mOwnTitle = nullptr;
        }
        mOuterTitle = field;
        mOuterOffset.x = static_cast<float>(truncated(px));
        mOuterOffset.y = static_cast<float>(truncated(py));
        mIsOuterTitle = true;
    } else if (mIsOuterTitle) {
        mIsOuterTitle = false;
        mOuterTitle.reset();
        mOuterOffset.x = 0.0f;
        mOuterOffset.y = 0.0f;
    }
}

void QXComponent::updateTitleSize(float areaWidth, float areaHeight)
{
    if (QXTextField* title = ownTitle()) {
        title->setAreaWidth(areaWidth);
        title->setAreaHeight(areaHeight);
    }
}

// ---- Frame animation ----

bool QXComponent::setFrameUrls(const std::string& base, int first, int count, bool fiveDigits)
{
    if (count > kMaxFrameUrls)
        return false;
    char number[32];
    if (!base.empty() && count > 0) {
        // The longest number stands at one end of the run (or is padded).
        std::size_t digits = fiveDigits ? 5 : 1;
        for (long long end : {static_cast<long long>(first), static_cast<long long>(first) + count - 1}) {
            const int written = std::snprintf(number, sizeof number, fiveDigits ? "%05lld" : "%lld", end);
            digits = std::max(digits, static_cast<std::size_t>(std::max(written, 0)));
        }
        // count is at most kMaxFrameUrls: the product fits, whatever the base.
        const std::size_t each = base.size() + digits + 4;
        if (each > kMaxFrameUrlBytes / static_cast<std::size_t>(count))
            return false;
    }
    mFrameUrls.clear();
    if (base.empty())
        return true;
    // A first number near the end of an int's range counts on past it.
    for (int i = 0; i < count; ++i) {
        std::snprintf(number, sizeof number, fiveDigits ? "%05lld" : "%lld", static_cast<long long>(first) + i);
        mFrameUrls.push_back(base + number + ".png");
    }
    return true;
}

void QXComponent::stopFrameTimer()
{
    if (!mFrameTimer)
        return;
    // A timer stopped from its own tick is let go by the scheduler after it.
    if (mFrameTimer == sFiringFrameTimer)
        mFrameTimer->repeatCount = 1;
    else
        delete mFrameTimer;
    mFrameTimer = nullptr;
}

void QXComponent::setFrameRate(float fps, int start, int loops)
{
    mFrameRate = fps;
    stopFrameTimer();
    QXScheduler* scheduler = QXScheduler::instance();
    bool startTimer = false;
    if (mSizeClips) {
        if (start >= 0 && start < static_cast<int>(mSizeClips->cols))
            mSizeClips->col = static_cast<float>(start);
        startTimer = fps > 0.0f && mSizeClips->cols > 1.0f;
    } else {
        if (start >= 0 && start < static_cast<int>(mFrameUrls.size())) {
            mFrameIndex = start;
            setBackground(mFrameUrls[static_cast<std::size_t>(start)]);
        }
        startTimer = fps > 0.0f && mFrameUrls.size() > 1;
        mFrameLoops = loops;
    }
    if (startTimer && scheduler) {
        const int interval = truncated(1000.0f / fps);
        mFrameTimer =
            scheduler->repeatCall(QXFunction::fromMethod(this, &QXComponent::frameTick), interval, 0, nullptr);
    }
}

void QXComponent::frameTick(void*)
{
    // Any cell grid takes the tick, one column among them: its column wraps
    // at once and the URL frames stay where they are.
    const bool grid = mSizeClips != nullptr;
    if (!(grid && mSizeClips->cols > 1.0f) && mFrameUrls.empty()) {
        QXFunctionCall* outer = sFiringFrameTimer;
        sFiringFrameTimer = mFrameTimer;
        stopFrameTimer();
        sFiringFrameTimer = outer;
        return;
    }
    QXFunctionCall* outer = sFiringFrameTimer;
    sFiringFrameTimer = mFrameTimer;
    QXWeakRef<QXComponent> self(this);
    if (grid) {
        mSizeClips->col += 1.0f;
        if (mSizeClips->col >= mSizeClips->cols) {
            mSizeClips->col = 0.0f;
            QXEvent event(this, QXObjEvent::OBJ_PLAYOUT);
            dispatch(&event);
        }
    } else {
        mFrameIndex = (mFrameIndex + 1) % static_cast<int>(mFrameUrls.size());
        setBackground(mFrameUrls[static_cast<std::size_t>(mFrameIndex)]);
        if (mFrameIndex == 0) {
            QXEvent event(this, QXObjEvent::OBJ_PLAYOUT);
            dispatch(&event);
        }
        // A listener may have deleted the component or changed its frames.
        if (self && mFrameIndex == 0 && mFrameLoops > 0) {
            if (--mFrameLoops == 0) {
                setBackground(std::string());
                mFrameUrls.clear();
            }
        }
    }
    sFiringFrameTimer = outer;
}

// ---- Tree helpers ----

QXComponent* QXComponent::findComponent(const std::string& path)
{
    QXComponent* current = this;
    for (const std::string& piece : splitPieces(path)) {
        current = dynamic_cast<QXComponent*>(current->getChild(piece));
        if (!current)
            return nullptr;
    }
    return current;
}

void QXComponent::getGlobalPoint(QXDisplayContainer* ancestor, QXPoint* out) const
{
    if (!out)
        return;
    float px = x;
    float py = y;
    for (QXDisplayContainer* node = parent; node && node != ancestor; node = node->parent) {
        px += node->x;
        py += node->y;
    }
    out->x = px;
    out->y = py;
}

bool QXComponent::isDisabledInTree() const
{
    if (mDisable)
        return true;
    for (QXDisplayContainer* node = parent; node; node = node->parent) {
        auto* component = dynamic_cast<QXComponent*>(node);
        if (!component)
            return false;
        if (component->mDisable)
            return true;
    }
    return false;
}

bool QXComponent::hitTest(const QXPoint& point)
{
    if (point.x >= 0.0f && point.y >= 0.0f && point.x < getWidth() && point.y < getHeight())
        return true;
    if (mBackground && point.x >= 0.0f && point.y >= 0.0f && point.x < mBackground->getWidth() &&
        point.y < mBackground->getHeight())
        return true;
    QXTextField* title = getTitle();
    if (!mIsTextInput && title)
        return point.x >= title->offsetX && point.y >= title->offsetY && point.x < title->getWidth() + title->offsetX &&
               point.y < title->getHeight() + title->offsetY;
    return false;
}

QXLayout* QXComponent::getLayout()
{
    return nearestLayout(this);
}

QXLayout* QXComponent::nearestLayout(QXDisplayObject* node)
{
    for (; node; node = node->parent) {
        if (auto* layout = dynamic_cast<QXLayout*>(node))
            return layout;
    }
    return nullptr;
}

int QXComponent::getLoadPriority()
{
    QXLayout* layout = getLayout();
    return layout ? layout->getLoadPriorityValue() : 0;
}

void QXComponent::releaseMouse()
{
    mPressed = false;
    setState(STATE_NORMAL);
}

// ---- Tween properties ----

bool QXComponent::hasTweenProp(const QXTweenProp::Prop* prop)
{
    if (prop && (prop->name == "absX" || prop->name == "absY"))
        return true;
    return QXSprite::hasTweenProp(prop);
}

float QXComponent::getTweenProp(const QXTweenProp::Prop* prop)
{
    if (prop && prop->name == "absX")
        return mAbsX;
    if (prop && prop->name == "absY")
        return mAbsY;
    return QXSprite::getTweenProp(prop);
}

void QXComponent::setTweenProp(const QXTweenProp::Prop* prop, float value)
{
    if (prop && prop->name == "absX") {
        mAbsX = finitePart(value);
        mPositionDirty = true;
    } else if (prop && prop->name == "absY") {
        mAbsY = finitePart(value);
        mPositionDirty = true;
    } else {
        QXSprite::setTweenProp(prop, value);
    }
}

// ---- Size and placement ----

float QXComponent::getWidth()
{
    if (width > 0.0f)
        return width;
    if (mBackground) {
        float skin = mBackground->getWidth();
        return (mSizeClips && mSizeClips->cols != 0.0f) ? skin / mSizeClips->cols : skin;
    }
    return 0.0f;
}

float QXComponent::getHeight()
{
    if (height > 0.0f)
        return height;
    if (mBackground) {
        float skin = mBackground->getHeight();
        return (mSizeClips && mSizeClips->rows != 0.0f) ? skin / mSizeClips->rows : skin;
    }
    return 0.0f;
}

void QXComponent::setWidth(float value)
{
    value = finitePart(value);
    if (value == width && mRelWidth == 0.0f && mAbsWidth == value)
        return;
    mRelWidth = 0.0f;
    mAbsWidth = value;
    width = value;
    mSizeDirty = true;
}

void QXComponent::setHeight(float value)
{
    value = finitePart(value);
    if (value == height && mRelHeight == 0.0f && mAbsHeight == value)
        return;
    mRelHeight = 0.0f;
    mAbsHeight = value;
    height = value;
    mSizeDirty = true;
}

void QXComponent::setPositionX(float value)
{
    mAbsX = finitePart(value);
    mRelX = 0.0f;
    QXSprite::setPositionX(static_cast<float>(truncated(value)));
}

void QXComponent::setPositionY(float value)
{
    mAbsY = finitePart(value);
    mRelY = 0.0f;
    QXSprite::setPositionY(static_cast<float>(truncated(value)));
}

void QXComponent::setRelSize(float relWidth, float relHeight)
{
    mRelWidth = finitePart(relWidth);
    mRelHeight = finitePart(relHeight);
    mSizeDirty = true;
}

void QXComponent::setRelPosition(float relX, float relY)
{
    mRelX = finitePart(relX);
    mRelY = finitePart(relY);
    mPositionDirty = true;
}

void QXComponent::prepareRender()
{
    followParentLayout();
    if (mAbsWidth == 0.0f && mRelWidth == 0.0f) {
        float w = getWidth();
        if (w != 0.0f) {
            mAbsWidth = w;
            mSizeDirty = true;
        }
    }
    if (mAbsHeight == 0.0f && mRelHeight == 0.0f) {
        float h = getHeight();
        if (h != 0.0f) {
            mAbsHeight = h;
            mSizeDirty = true;
        }
    }
    if (mPositionDirty) {
        mPositionDirty = false;
        updatePositionImpl();
    }
    if (mSizeDirty) {
        mSizeDirty = false;
        updateSizeImpl();
    }
}

void QXComponent::updatePositionImpl()
{
    float px = static_cast<float>(truncated((parent && mRelX != 0.0f) ? parent->width * mRelX + mAbsX : mAbsX));
    float py = static_cast<float>(truncated((parent && mRelY != 0.0f) ? parent->height * mRelY + mAbsY : mAbsY));
    if (px != x) {
        QXSprite::setPositionX(px);
        transformChanged = true;
    }
    if (py != y) {
        QXSprite::setPositionY(py);
        transformChanged = true;
    }
}

void QXComponent::updateSizeImpl()
{
    const bool relWide = parent && mRelWidth != 0.0f;
    const bool relHigh = parent && mRelHeight != 0.0f;
    const float parentWidth = parent ? parent->width : 0.0f;
    const float parentHeight = parent ? parent->height : 0.0f;
    width = static_cast<float>(truncated(relWide ? parentWidth * mRelWidth + mAbsWidth : mAbsWidth));
    height = static_cast<float>(truncated(relHigh ? parentHeight * mRelHeight + mAbsHeight : mAbsHeight));
    // A negative size falls back to the skin's own. Without a parent a
    // relative part counts for nothing, so the same fallback applies.
    if (width < 0.0f && (mRelWidth == 0.0f || parentWidth > 0.0f || !parent)) {
        if (mBackground)
            mBackground->width = 0.0f;
        float own = getWidth();
        mAbsWidth = static_cast<float>(truncated(relWide ? own - parentWidth * mRelWidth : own));
        width = own;
    }
    if (height < 0.0f && (mRelHeight == 0.0f || parentHeight > 0.0f || !parent)) {
        if (mBackground)
            mBackground->height = 0.0f;
        float own = getHeight();
        mAbsHeight = static_cast<float>(truncated(relHigh ? own - parentHeight * mRelHeight : own));
        height = own;
    }
    if (mBackground) {
        mBackground->width = width;
        mBackground->height = height;
    }
    updateTitleSize(width, height);
    updateContentArea();
    QXWeakRef<QXComponent> self(this);
    QXEvent event(this, QXEvent::RESIZE);
    dispatch(&event);
    if (self)
        ++mLayoutRound;
}

void QXComponent::followParentLayout()
{
    const bool placed = mRelX != 0.0f || mRelY != 0.0f;
    const bool sized = mRelWidth != 0.0f || mRelHeight != 0.0f;
    if (!placed && !sized)
        return;
    auto* holder = dynamic_cast<QXComponent*>(parent);
    if (!holder || holder->mLayoutRound == mParentRoundSeen)
        return;
    mParentRoundSeen = holder->mLayoutRound;
    if (placed)
        mPositionDirty = true;
    if (sized)
        mSizeDirty = true;
}

int QXComponent::addChild(QXDisplayObject* child, int index)
{
    int position = QXSprite::addChild(child, index);
    if (auto* component = dynamic_cast<QXComponent*>(child)) {
        if (component->mRelX != 0.0f || component->mRelY != 0.0f)
            component->mPositionDirty = true;
        if (component->mRelWidth != 0.0f || component->mRelHeight != 0.0f)
            component->mSizeDirty = true;
    }
    return position;
}

// ---- Drawing ----

void QXComponent::drawChildren(QXRenderStateStack* stack)
{
    QXSprite::render(stack);
}

void QXComponent::drawPart(QXImage* part, QXRenderStateStack* stack)
{
    if (mGrayDisable)
        part->setShaderType(mGrayed ? QXImage::SHADER_GRAY : QXImage::SHADER_NULL);
    part->render(stack);
}

void QXComponent::render(QXRenderStateStack* stack)
{
    const QXRenderState& state = stack->current();
    mClipRect = state.clip;
    mClipRect.empty = state.clipEmpty;
    QXTextField* title = getTitle();
    bool outside = false;
    if (!state.clipEmpty) {
        float cx = state.clip.x - state.matrix.m[12];
        float cy = state.clip.y - state.matrix.m[13];
        float cw = state.clip.width;
        float ch = state.clip.height;
        float skinWidth = mBackground ? mBackground->getWidth() : 0.0f;
        float skinHeight = mBackground ? mBackground->getHeight() : 0.0f;
        bool skinMeets = cx < skinWidth && cy < skinHeight && cx + cw > 0.0f && cy + ch > 0.0f;
        bool titleMeets = false;
        if (!mIsTextInput) {
            float tx = title ? title->offsetX : 0.0f;
            float ty = title ? title->offsetY : 0.0f;
            float tw = title ? title->getWidth() : 0.0f;
            float th = title ? title->getHeight() : 0.0f;
            titleMeets = cx < tw + tx && cy < th + ty && tx < cx + cw && ty < cy + ch;
        }
        outside = !skinMeets && !titleMeets;
    }
    if (mGrayDisable)
        mGrayed = isDisabledInTree();
    if (!outside && mBackground && mBackground->visible)
        drawPart(mBackground.get(), stack);
    // The children's layout dispatches (RESIZE): a listener may delete this
    // component while they draw.
    QXWeakRef<QXComponent> self(this);
    if (!mTitlePre) {
        drawChildren(stack);
        if (!self)
            return;
    }
    // The children may have dropped the title (a listener, a script).
    title = getTitle();
    if (title) {
        if (mIsOuterTitle) {
            title->offsetX = mOuterOffset.x;
            title->offsetY = mOuterOffset.y;
            QXColor& color = title->getColor();
            color.r = ((mTitleColor >> 16) & 0xFF) / 255.0f;
            color.g = ((mTitleColor >> 8) & 0xFF) / 255.0f;
            color.b = (mTitleColor & 0xFF) / 255.0f;
        } else {
            title->prepareRender();
        }
        if (!outside && title->visible)
            drawPart(title, stack);
    }
    if (mTitlePre) {
        drawChildren(stack);
        if (!self)
            return;
    }
    if (mShowGrid)
        QXComponentGrid::draw(this, stack);
}

// ---- Mouse handlers ----

void QXComponent::redispatch(QXMouseEvent* event, const QXPoint& point)
{
    event->localPos = point;
    event->currentTarget = this;
    dispatch(event);
}

void QXComponent::onMouseDown(QXMouseEvent* event, const QXPoint& point)
{
    if (name == "moverect") {
        event->stopped = true;
        // The layout around the grip, looked for from its parent up: a
        // layout named "moverect" is a grip of the one around it, and handed
        // to itself the press would come straight back here, without end.
        // Each hand-over goes one layout up, so a chain of them ends.
        if (QXLayout* layout = nearestLayout(parent)) {
            event->currentTarget = nullptr;
            layout->onMouseDown(event, point);
        }
        return;
    }
    mPressed = true;
    setState(STATE_PRESSED);
    redispatch(event, point);
}

void QXComponent::onMouseUp(QXMouseEvent* event, const QXPoint& point)
{
    mPressed = false;
    setState(hitTest(point) ? STATE_HOVER : STATE_NORMAL);
    redispatch(event, point);
}

void QXComponent::onMouseDrag(QXMouseEvent* event, const QXPoint& point)
{
    redispatch(event, point);
}

void QXComponent::onMouseOver(QXMouseEvent* event, const QXPoint& point)
{
    setState(mPressed ? STATE_PRESSED : STATE_HOVER);
    QXEvent over(this, QXUIEvent::MOUSE_OVER);
    dispatch(&over);
}

void QXComponent::onMouseOut(QXMouseEvent* event, const QXPoint& point)
{
    if (mState != STATE_PRESSED)
        setState(STATE_NORMAL);
    QXEvent out(this, QXUIEvent::MOUSE_OUT);
    dispatch(&out);
}

void QXComponent::onClick(QXMouseEvent* event, const QXPoint& point)
{
    event->stopped = true;
    redispatch(event, point);
}

void QXComponent::onDoubleClick(QXMouseEvent* event, const QXPoint& point)
{
    event->stopped = true;
    redispatch(event, point);
}

void QXComponent::onRightMouse(QXMouseEvent* event, const QXPoint& point)
{
    event->stopped = true;
    redispatch(event, point);
}

void QXComponent::onMouseWheel(QXMouseEvent* event, const QXPoint& point)
{
    redispatch(event, point);
}

// ---- Layout XML ----

void QXComponent::saveXML(QXXML* xml)
{
    if (!xml)
        return;
    xml->set("name", name);
    xml->set("type", QXWidgetFactory::getComponentTypeName(this));
    xml->setNumber("relx", mRelX);
    xml->setNumber("rely", mRelY);
    xml->setNumber("x", mAbsX);
    xml->setNumber("y", mAbsY);
    xml->setNumber("relwidth", mRelWidth);
    xml->setNumber("relheight", mRelHeight);
    xml->setNumber("width", mAbsWidth);
    xml->setNumber("height", mAbsHeight);
    xml->set("skinNormal", mSkinNormal);
    xml->set("skinHover", mSkinHover);
    xml->set("skinPressed", mSkinPressed);
    xml->set("sizeGrid", getSizeGrid());
    xml->set("sizeClips", getSizeClips());
    xml->set("contentArea", getContentArea());
    xml->setNumber("framerate", mFrameRate);
    xml->set("text", convertText(getTitleText(), false));
    xml->set("textfont", convertText(mTitleFont, false));
    xml->setInt("textcolor", static_cast<int>(mTitleColor));
    xml->setInt("textshadow", static_cast<int>(mTitleShadow));
    xml->setInt("textinput", mTextInput ? 1 : 0);
    xml->setInt("textalign", mTitleAlign);
    xml->set("textarea", getTitleArea());
    for (QXDisplayObject* child : children) {
        auto* component = dynamic_cast<QXComponent*>(child);
        if (!component || component->name.empty())
            continue;
        QXXML* element = xml->insert("component");
        if (!element)
            continue;
        component->saveXML(element);
        delete element;
    }
}

namespace {

// A document being read may be freed by a listener the read calls (a
// RESIZE that takes it from the asset queue or deletes it): the read looks
// at it again after each such call. A cursor whose document went reads as
// having no element; the document itself reads null.
class TreeWatch {
public:
    explicit TreeWatch(QXXML* xml) : mCursor(xml), mReadable(xml && xml->hasElement()) {}
    bool gone() const { return !mCursor || (mReadable && !mCursor->hasElement()); }

private:
    QXWeakRef<QXXML> mCursor;
    bool mReadable;
};

}  // namespace

bool QXComponent::initWithXML(QXXML* xml)
{
    if (!xml)
        return true;
    // Everything the element says is taken before the first call that can
    // reach a script; only the children are read afterwards, each after a
    // look at the document.
    name = xml->get("name");
    mRelX = finitePart(xml->getNumber("relx"));
    mRelY = finitePart(xml->getNumber("rely"));
    mAbsX = finitePart(xml->getNumber("x"));
    mAbsY = finitePart(xml->getNumber("y"));
    mRelWidth = finitePart(xml->getNumber("relwidth"));
    mRelHeight = finitePart(xml->getNumber("relheight"));
    mAbsWidth = finitePart(xml->getNumber("width"));
    mAbsHeight = finitePart(xml->getNumber("height"));
    mSkinNormal = xml->get("skinNormal");
    mSkinHover = xml->get("skinHover");
    mSkinPressed = xml->get("skinPressed");
    const std::string sizeGrid = xml->get("sizeGrid");
    const std::string sizeClips = xml->get("sizeClips");
    const std::string contentArea = xml->get("contentArea");
    const float frameRate = xml->getNumber("framerate");
    const bool textInput = xml->getInt("textinput") == 1;
    const int textAlign = xml->getInt("textalign");
    const std::string textArea = xml->get("textarea");
    const std::string text = convertText(xml->get("text"), true);
    const std::string textFont = convertText(xml->get("textfont"), true);
    const auto textColor = static_cast<unsigned int>(xml->getInt("textcolor"));
    const auto textShadow = static_cast<unsigned int>(xml->getInt("textshadow"));
    const TreeWatch tree(xml);

    setSizeGrid(sizeGrid);
    setSizeClips(sizeClips);
    setContentArea(contentArea);
    QXWeakRef<QXComponent> self(this);
    updateSizeImpl();
    if (!self || isGoing())
        return false;
    updatePositionImpl();
    setFrameRate(frameRate, 0, 0);
    // A skin the asset queue holds already announces itself at once.
    setBackground(mSkinNormal);
    if (!self || isGoing())
        return false;
    if (!mIsOuterTitle)
        mTextInput = textInput;
    setTitleAlign(textAlign);
    setTitleArea(textArea);
    setTitleText(text);
    setTitleFont(textFont);
    setTitleColor(textColor, textShadow, 0, false);
    bool whole = true;
    if (tree.gone()) {
        std::printf("layout: the document went while it was read; the read stops\n");
        whole = false;
    } else {
        whole = readChildren(xml);
    }
    if (!self)
        return false;
    checkChildComps();
    return whole && self;
}

bool QXComponent::readChildren(QXXML* xml)
{
    std::unique_ptr<QXXML> cursor(xml->element("component"));
    if (!cursor)
        return true;
    if (mReadDepth >= kMaxLayoutDepth) {
        if (cursor->hasElement())
            std::printf("layout: components nested deeper than %d levels are left out\n", kMaxLayoutDepth);
        return true;
    }
    QXWeakRef<QXComponent> self(this);
    while (cursor->hasElement()) {
        QXComponent* child = QXWidgetFactory::createComponentByType(cursor->get("type"));
        if (child) {
            // Refused where the display tree is as deep as it may be: the
            // widget made for the element goes, and so does the rest of the
            // read, whose siblings would stand as deep.
            if (addChild(child, -1) < 0) {
                QXLifetime::free(child);
                std::printf("layout: the display tree is too deep for the layout's components; the read stops\n");
                return false;
            }
            QXWeakRef<QXComponent> made(child);
            child->mReadDepth = mReadDepth + 1;
            const bool childWhole = child->initWithXML(cursor.get());
            if (made)
                child->mReadDepth = 0;
            if (!self || isGoing())
                return false;
            // A child a listener deleted is the script's doing; one that
            // stopped short stops this read too.
            if (!childWhole && made)
                return false;
            // Still on the element just read, unless the document went.
            if (!cursor->hasElement()) {
                std::printf("layout: the document went while it was read; the read stops\n");
                return false;
            }
        }
        cursor->nextElement();
    }
    return true;
}

bool QXComponent::addPart(QXDisplayContainer* to, QXDisplayObject* part)
{
    if (!part)
        return true;
    if (to && to->addChild(part, -1) >= 0)
        return true;
    freeBuiltTree(part);
    return false;
}

void QXComponent::freeBuiltTree(QXDisplayObject* top)
{
    if (!top)
        return;
    // Level by level without recursion, then the deepest first: a tree may
    // be as deep as the display tree allows.
    std::vector<QXWeakRef<QXDisplayObject>> nodes{QXWeakRef<QXDisplayObject>(top)};
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (auto* container = dynamic_cast<QXDisplayContainer*>(nodes[i].get()))
            for (QXDisplayObject* child : container->children)
                nodes.emplace_back(child);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        QXLifetime::free(it->get());
}

class QXComponent::CopyRunScope {
public:
    CopyRunScope(QXComponent* component, CopyRun* run) : mComponent(component), mPrevious(component->mCopyRun)
    {
        component->mCopyRun = run;
    }
    ~CopyRunScope()
    {
        if (QXComponent* component = mComponent.get())
            component->mCopyRun = mPrevious;
    }
    CopyRunScope(const CopyRunScope&) = delete;
    CopyRunScope& operator=(const CopyRunScope&) = delete;

private:
    QXWeakRef<QXComponent> mComponent;
    CopyRun* mPrevious;
};

bool QXComponent::copyFrom(QXComponent* other)
{
    if (!other)
        return true;
    // A copy that a clone or an enclosing copy began shares its run; one
    // called on its own counts from here.
    CopyRun own;
    CopyRunScope running(this, mCopyRun ? mCopyRun : &own);
    CopyRun& run = *mCopyRun;
    if (other != this)
        name = other->name;
    mRelX = other->mRelX;
    mRelY = other->mRelY;
    mAbsX = other->mAbsX;
    mAbsY = other->mAbsY;
    mRelWidth = other->mRelWidth;
    mRelHeight = other->mRelHeight;
    mAbsWidth = other->mAbsWidth;
    mAbsHeight = other->mAbsHeight;
    mSkinNormal = other->mSkinNormal;
    mSkinHover = other->mSkinHover;
    mSkinPressed = other->mSkinPressed;
    setSizeGrid(other->getSizeGrid());
    setSizeClips(other->getSizeClips());
    setContentArea(other->getContentArea());
    QXWeakRef<QXComponent> self(this);
    QXWeakRef<QXComponent> source(other);
    updateSizeImpl();
    if (!self || !source || isGoing())
        return false;
    updatePositionImpl();
    setFrameRate(other->mFrameRate, 0, 0);
    setBackground(other->mSkinNormal);
    if (!self || !source || isGoing())
        return false;
    if (other->mIsOuterTitle && !mIsOuterTitle && mOwnTitle) {
        mOwnTitle->dispose();
        mOwnTitle = nullptr;
    }
    if (other->mIsOuterTitle != mIsOuterTitle) {
        mIsOuterTitle = other->mIsOuterTitle;
        mOuterTitle.reset();
    }
    if (!mIsOuterTitle)
        mTextInput = other->mTextInput;
    setTitleAlign(other->mTitleAlign);
    setTitleArea(other->getTitleArea());
    setTitleText(other->mTitleText);
    setTitleFont(other->mTitleFont);
    setTitleColor(other->mTitleColor, other->mTitleShadow, 0, false);
    // The list is taken first: copying from an ancestor, or from itself,
    // must not walk the copies it appends. A component being copied into
    // (this one, an enclosing copy) is no source: a copy made inside the
    // tree it copies would otherwise copy itself, a level deeper each time.
    std::vector<QXWeakRef<QXComponent>> sources;
    for (QXDisplayObject* child : other->children)
        if (auto* component = dynamic_cast<QXComponent*>(child); component && !component->mCopyRun)
            sources.emplace_back(component);
    bool whole = true;
    if (mReadDepth < kMaxLayoutDepth) {
        for (auto& weak : sources) {
            QXComponent* from = weak.get();
            if (!self || isGoing())
                return false;
            if (!from)
                continue;
            if (run.made >= kMaxCopyComponents) {
                run.overBound = true;
                whole = false;
                break;
            }
            QXComponent* copy = QXWidgetFactory::createComponentByType(QXWidgetFactory::getComponentTypeName(from));
            if (!copy)
                continue;
            ++run.made;
            // As a layout read: the refused copy goes and the copying stops.
            int added;
            try {
                added = addChild(copy, -1);
            } catch (...) {
                QXLifetime::free(copy);
                throw;
            }
            if (added < 0) {
                QXLifetime::free(copy);
                whole = false;
                break;
            }
            copy->mReadDepth = mReadDepth + 1;
            QXWeakRef<QXComponent> made(copy);
            bool copied;
            {
                CopyRunScope running(copy, &run);
                copied = copy->copyFrom(from);
            }
            if (made)
                copy->mReadDepth = 0;
            if (!copied && made) {
                whole = false;
                break;
            }
        }
    }
    if (!self)
        return false;
    checkChildComps();
    return whole && self;
}

int QXComponent::componentsToCopy(QXComponent* source, int limit)
{
    // What copyFrom will copy: the component children, level by level down
    // to the copy's depth bound, leaving out components being copied into.
    // Counted up to past limit, so the walk costs no more than the bound.
    std::vector<std::pair<QXComponent*, int>> stack{{source, 0}};
    int count = 0;
    while (!stack.empty() && count <= limit) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        ++count;
        if (depth >= kMaxLayoutDepth)
            continue;
        for (QXDisplayObject* child : node->children) {
            auto* component = dynamic_cast<QXComponent*>(child);
            if (component && !component->mCopyRun)
                stack.emplace_back(component, depth + 1);
        }
    }
    return count;
}

QXComponent* QXComponent::clone(QXDisplayContainer* container, int index, bool* overBound)
{
    if (overBound)
        *overBound = false;
    // Checked before anything is made; the run's own count stops a copy
    // that listeners grow on the way.
    if (componentsToCopy(this, kMaxCopyComponents) > kMaxCopyComponents) {
        if (overBound)
            *overBound = true;
        return nullptr;
    }
    QXComponent* copy = QXWidgetFactory::createComponentByType(QXWidgetFactory::getComponentTypeName(this));
    if (!copy)
        return nullptr;
    // Nobody but this call has seen the copy: one that could not be made
    // whole, or that memory ran out under, goes with everything made for it.
    QXWeakRef<QXComponent> made;
    CopyRun run;
    run.made = 1;
    bool whole = false;
    try {
        made.reset(copy);
        if (container && container->addChild(copy, index) < 0) {
            QXLifetime::free(copy);
            return nullptr;
        }
        CopyRunScope running(copy, &run);
        whole = copy->copyFrom(this);
    } catch (...) {
        if (made)
            freeBuiltTree(made.get());
        else if (!made.expired())
            QXLifetime::free(copy);
        throw;
    }
    if (whole && made)
        return copy;
    freeBuiltTree(made.get());
    if (overBound)
        *overBound = run.overBound;
    return nullptr;
}
