#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/QXPoint.h"
#include "core/QXRectangle.h"
#include "display/QXSprite.h"
#include "ui/QXSizeClips.h"

class QXFunctionCall;
class QXImage;
class QXTab;
class QXLayout;
class QXMouseEvent;
class QXTextField;
class QXXML;
struct QXInsets;

// The base of every widget: a sprite with a visual state (normal, hover,
// pressed) and a skin image per state, a nine-slice grid and a cell grid for
// the skin, a content area, a title drawn by a text field (its own, or one
// lent from outside), a frame animation of the skin, placement and size
// relative to the parent (computed lazily in prepareRender), reading and
// writing itself as layout XML, and the mouse handlers the UI manager calls.
//
// The skin image and the own title field are not children: the component
// owns them and draws them itself, the skin under the children and the
// title over them (or under them with the title-first switch).
class QXComponent : public QXSprite {
    QX_DECLARE_TYPE(QXComponent)
public:
    static constexpr int STATE_NORMAL = 0;
    static constexpr int STATE_HOVER = 1;
    static constexpr int STATE_PRESSED = 2;

    QXComponent() = default;
    // Frees the grids and areas, and the skin and own title when dispose
    // did not let go of them before.
    ~QXComponent() override;
    // Leaves the tabs listing it as a button or page (see mListingTabs).
    void detachForDelete() override;

    // Stops the frame timer, disposes the skin and the own title, announces
    // OBJ_DISPOSE, then disposes the children.
    void dispose() override;
    // The skin and the own title are held here (their holder is this
    // component) but only weakly, and made again when needed: a script may
    // free either at any time, and the component forgets it.
    bool releaseHeld(QXObject* held) override;
    bool hasTweenProp(const QXTweenProp::Prop* prop) override;
    float getTweenProp(const QXTweenProp::Prop* prop) override;
    void setTweenProp(const QXTweenProp::Prop* prop, float value) override;
    // The own size when above 0; else the skin's (one cell of it); else 0.
    float getWidth() override;
    float getHeight() override;
    void setWidth(float value) override;
    void setHeight(float value) override;
    // Absolute placement, whole pixels on screen.
    void setPositionX(float value) override;
    void setPositionY(float value) override;
    // Applies pending placement and size.
    void prepareRender() override;
    void render(QXRenderStateStack* stack) override;
    // Marks a relatively placed or sized component child for layout.
    int addChild(QXDisplayObject* child, int index = -1) override;

    virtual void setState(int state);
    virtual void applyStateSkin(int state);
    virtual void applyStateClip(int state);
    virtual void setStateSkin(const std::string& url, int state = STATE_NORMAL);
    virtual void updateContentArea() {}
    virtual void checkChildComps() {}
    virtual void saveXML(QXXML* xml);
    // The three builders answer false when they stopped short: the display
    // tree refused a part they made (too deep: the refused part is freed,
    // nobody else ever held it), the document or the source went while a
    // listener ran, or the component itself was deleted meanwhile. What was
    // built before stays.
    virtual bool initWithEmpty() { return true; }
    virtual bool copyFrom(QXComponent* other);
    virtual bool initWithXML(QXXML* xml);
    virtual void setTitleColor(unsigned int color, unsigned int shadow = 0, unsigned int bkColor = 0,
                               bool unshadow = false);
    virtual void setTitleArea(const std::string& text);
    virtual void onMouseDown(QXMouseEvent* event, const QXPoint& point);
    virtual void onMouseUp(QXMouseEvent* event, const QXPoint& point);
    virtual void onMouseMove(QXMouseEvent* event, const QXPoint& point) {}
    virtual void onMouseDrag(QXMouseEvent* event, const QXPoint& point);
    virtual void onMouseOver(QXMouseEvent* event, const QXPoint& point);
    virtual void onMouseOut(QXMouseEvent* event, const QXPoint& point);
    virtual void onClick(QXMouseEvent* event, const QXPoint& point);
    virtual void onDoubleClick(QXMouseEvent* event, const QXPoint& point);
    virtual void onRightMouse(QXMouseEvent* event, const QXPoint& point);
    virtual void onMouseWheel(QXMouseEvent* event, const QXPoint& point);
    virtual void updatePositionImpl();
    virtual void updateTitleSize(float areaWidth, float areaHeight);
    virtual void updateSizeImpl();

    int getState() const { return mState; }
    bool isDisable() const { return mDisable; }
    void setDisable(bool value) { mDisable = value; }
    QXImage* getBackground() const { return mBackground.get(); }
    void setBackground(const std::string& url);
    void setBackgroundColor(unsigned int rgb);
    unsigned int getBackgroundColor() const { return mBackgroundColor; }

    void setSizeGrid(const std::string& text);
    std::string getSizeGrid() const;
    void setContentArea(const std::string& text);
    std::string getContentArea() const;
    std::string getTitleArea() const;
    void setSizeClips(const std::string& text);
    std::string getSizeClips() const;
    QXRectangle getContentAreaRect();
    QXInsets* getSizeGridRecord() const { return mSizeGrid; }
    QXInsets* getContentAreaRecord() const { return mContentArea; }
    QXInsets* getTitleAreaRecord() const { return mTitleArea; }
    QXSizeClips* getSizeClipsRecord() const { return mSizeClips; }

    // Own or outer title field; null until a title text was given.
    QXTextField* getTitle() const;
    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    void setTitleFont(const std::string& text);
    const std::string& getTitleFont() const { return mTitleFont; }
    void setTitleAlign(int align);
    int getTitleAlign() const { return mTitleAlign; }
    unsigned int getTitleColor() const { return mTitleColor; }
    unsigned int getTitleShadow() const { return mTitleShadow; }
    unsigned int getTitleBKColor() const { return mTitleBKColor; }
    bool isTitleUnshadow() const { return mTitleUnshadow; }
    // A field drawn as the title at (x, y), never disposed by the component;
    // null gives the title back to the component.
    void setOuterTitle(QXTextField* field, float px = 0.0f, float py = 0.0f);
    bool getOuterTitle() const { return mIsOuterTitle; }
    QXPoint* getOuterOffset() { return &mOuterOffset; }
    void setShowGrid(bool value) { mShowGrid = value; }
    bool isShowGrid() const { return mShowGrid; }
    void setTitlePre(bool value) { mTitlePre = value; }
    bool isGrayDisable() const { return mGrayDisable; }
    void setGrayDisable(bool value) { mGrayDisable = value; }
    bool isGrayed() const { return mGrayed; }
    bool isPressed() const { return mPressed; }
    bool isOver() const { return mOver; }
    void setOver(bool value) { mOver = value; }
    bool isTouchComp() const { return mTouchComp; }
    // Disposed (freed at the end of the frame) or deleted: a builder that a
    // listener interrupted adds nothing more to it, which nobody would free.
    bool isGoing() const { return mDisposed || isDying(); }
    void setTouchComp(bool value) { mTouchComp = value; }
    // Lets go of a press: not pressed, normal state.
    void releaseMouse();
    const QXRectangle& getLastClip() const { return mClipRect; }

    void setRelSize(float relWidth, float relHeight);
    void setRelPosition(float relX, float relY);
    void updatePosition() { mPositionDirty = true; }
    void updateSize() { mSizeDirty = true; }

    // The most frames a frame list holds; a script's count is a number, not a
    // length anything was measured from.
    static constexpr int kMaxFrameUrls = 65536;
    // The most bytes the names of one frame list take together: every name
    // repeats the base (an image animation's list is bounded the same).
    static constexpr std::size_t kMaxFrameUrlBytes = 16u << 20;
    // Empties the list, then with a non-empty base: base + the number +
    // ".png" for first .. first + count - 1, five digits when fiveDigits. A
    // count above kMaxFrameUrls, or names above kMaxFrameUrlBytes in all,
    // change nothing and give false.
    bool setFrameUrls(const std::string& base, int first = 0, int count = 1, bool fiveDigits = false);
    void setFrameRate(float fps, int start = 0, int loops = 0);
    float getFrameRate() const { return mFrameRate; }
    const std::vector<std::string>& getFrameUrls() const { return mFrameUrls; }
    QXFunctionCall* getFrameTimer() const { return mFrameTimer; }
    // Steps the frame animation (the timer's handler).
    void frameTick(void* arg);

    // Follows a comma-separated path of child names; null when a step is
    // missing or not a component.
    QXComponent* findComponent(const std::string& path);
    // This component's position relative to ancestor (the stage origin when
    // null or not an ancestor).
    void getGlobalPoint(QXDisplayContainer* ancestor, QXPoint* out) const;
    bool isDisabledInTree() const;
    // In local coordinates: the box, else the skin, else the title.
    bool hitTest(const QXPoint& point);
    // The most components one clone makes, the copy itself among them: what
    // one call may hold (about 2 KB a component). A copy made into the tree
    // it copies takes only what the tree held when the call began, so a
    // call at most doubles the tree.
    static constexpr int kMaxCopyComponents = 65536;
    // A new widget of the same type with this one's settings and component
    // children, appended to parent when given. Null, and nothing kept, when
    // the copy could not be made whole (the display tree refused it or a
    // part of it, or it would pass kMaxCopyComponents, which sets
    // *overBound). Components being copied into when the call begins (the
    // copy itself, when it goes into this tree) are not copied. An
    // exception out of the copy (memory ran out) frees what it made.
    QXComponent* clone(QXDisplayContainer* parent = nullptr, int index = -1, bool* overBound = nullptr);
    // The nearest layout among this component and its ancestors.
    QXLayout* getLayout();
    int getLoadPriority();

    // Re-dispatches a mouse event on this component: local position, this
    // as current target.
    void redispatch(QXMouseEvent* event, const QXPoint& point);

    // Layout reads stop this many component levels down: a layout file,
    // which may come from the network, cannot nest deep enough to exhaust
    // the stack of the reader or of the draw.
    static constexpr int kMaxLayoutDepth = 64;

    int mState = STATE_NORMAL;
    bool mDisable = false;
    unsigned int mBackgroundColor = 0xFFFFFF;
    std::string mTitleText;
    std::string mTitleFont;
    bool mTextInput = false;
    int mTitleAlign = 0;
    unsigned int mTitleColor = 0xFFFFFF;
    unsigned int mTitleShadow = 0;
    unsigned int mTitleBKColor = 0;
    bool mTitleUnshadow = false;
    bool mIsTextInput = false;
    bool mShowDefault = false;
    std::string mSkinNormal;
    std::string mSkinHover;
    std::string mSkinPressed;
    float mRelWidth = 0.0f;
    float mRelHeight = 0.0f;
    float mAbsWidth = 0.0f;
    float mAbsHeight = 0.0f;
    float mRelX = 0.0f;
    float mRelY = 0.0f;
    float mAbsX = 0.0f;
    float mAbsY = 0.0f;
    bool mPositionDirty = false;
    bool mSizeDirty = false;
    // How many times this component's size was laid out, and the parent's
    // count this one last followed: a child placed or sized relatively lays
    // itself out again when its parent's count moves on, so a resize costs
    // the same however many children the parent has.
    std::uint32_t mLayoutRound = 0;
    std::uint32_t mParentRoundSeen = 0;

protected:
    // Bounds a text the component's title is about to take (text inputs
    // keep theirs within what they edit); nothing by default.
    virtual void fitTitleText(std::string& text) const {}
    // The children elements of a layout read, each made by its type name;
    // false as for initWithXML.
    bool readChildren(QXXML* xml);
    // Appends a part a builder made; a part the display tree refuses is
    // freed with everything below it, and the answer is false.
    static bool addPart(QXDisplayContainer* to, QXDisplayObject* part);
    // Frees a tree a builder made and nobody else holds: the object and
    // every object below it (a container does not free its children).
    static void freeBuiltTree(QXDisplayObject* top);
    QXTextField* ownTitle() const { return mIsOuterTitle ? nullptr : mOwnTitle.get(); }
    void stopFrameTimer();
    void drawChildren(QXRenderStateStack* stack);
    void drawPart(QXImage* part, QXRenderStateStack* stack);
    // Marks this component for layout when its parent was laid out since
    // and it follows the parent's geometry.
    void followParentLayout();

    // Owned, but held weakly: scripts reach both and may delete them.
    QXWeakRef<QXImage> mBackground;
    QXWeakRef<QXTextField> mOwnTitle;
    QXWeakRef<QXTextField> mOuterTitle;
    bool mIsOuterTitle = false;
    QXPoint mOuterOffset;
    QXInsets* mTitleArea = nullptr;
    bool mOver = false;
    bool mShowGrid = false;
    bool mTitlePre = false;
    QXInsets* mSizeGrid = nullptr;
    QXSizeClips* mSizeClips = nullptr;
    QXInsets* mContentArea = nullptr;
    bool mGrayDisable = true;
    bool mGrayed = false;
    bool mPressed = false;
    QXRectangle mClipRect;
    std::vector<std::string> mFrameUrls;
    int mFrameIndex = 0;
    int mFrameLoops = 0;
    float mFrameRate = 0.0f;
    QXFunctionCall* mFrameTimer = nullptr;
    bool mTouchComp = true;
    // Component levels above this one in the layout read under way.
    int mReadDepth = 0;
    bool mDisposed = false;

private:
    friend class QXTab;
    // The tabs listing this one as a button or a page, once per list: a tab
    // holds thousands of them, and one going must leave its tab without the
    // tab walking its lists.
    std::vector<QXTab*> mListingTabs;
    void leaveTabs();

    // What one copy (a clone, or a copyFrom called on its own) has made so
    // far, shared by the copies it makes below it.
    struct CopyRun {
        int made = 0;
        bool overBound = false;
    };
    // Sets a component's run for a scope and gives back the one before
    // (unless the component went meanwhile).
    class CopyRunScope;

    // The nearest layout among node and its ancestors.
    static QXLayout* nearestLayout(QXDisplayObject* node);
    // The components a copy of source makes (source's own copy among
    // them), counted up to limit + 1.
    static int componentsToCopy(QXComponent* source, int limit);

    static QXFunctionCall* sFiringFrameTimer;
    // Set while a copy is made into this component: its copy run. Such a
    // component is never copied from, so a copy that lands in the tree it
    // copies does not copy itself.
    CopyRun* mCopyRun = nullptr;
};
