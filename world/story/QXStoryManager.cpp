/*
 * Runs the caption display of cut-scenes: bars that slide in and out, a spoken line with the
 * speaker's portrait, and a skip button. init takes the parts from a script's layout or builds
 * them, show attaches them for a story, speech fills in one line at a time, and hide detaches
 * them. Parts and story are held by weak references, so they are looked up and tested for null at
 * each use. Two one-shot timers finish work later, one detaching the root and one ending a line;
 * whatever starts a new phase must stop the timer of the old one first.
 */
#include "world/story/QXStoryManager.h"

#include <string>

#include "character/QXAvatarSet.h"
#include "core/QXDisposePool.h"
#include "core/QXFunction.h"
#include "core/QXMouseEvent.h"
#include "core/QXTween.h"
#include "core/QXTweenProp.h"
#include "core/ScriptNumber.h"
#include "display/QXLayer.h"
#include "platform/win32/QXPlatform.h"
#include "ui/QXAlignType.h"
#include "ui/QXLayout.h"
#include "world/story/QXStory.h"
#include "world/story/QXStoryEvent.h"
#include "world/story/QXStoryNode.h"

const char* const QXStoryManager::kSkipText = "\xCC\xF8\xB9\xFD\xBE\xE7\xC7\xE9";

namespace {

// "宋体,12,0,0,1": the face name in the system code page.
const char* const kSkipFont = "\xCB\xCE\xCC\xE5,12,0,0,1";

// A caption line from a story document (UTF-8) in the system code page the
// text fields draw.
std::string systemText(const std::string& text)
{
    QXPlatform* platform = QXPlatform::instance;
    if (!platform)
        return text;
    // A failed conversion gives an empty caption; without a platform object the text is passed on
    // unconverted.
    const char* converted = platform->convert(text.c_str(), true);
    return converted ? std::string(converted) : std::string();
}

QXComponent* part(QXDisplayContainer* parent)
{
    QXComponent* component = QXComponent::createObj();
    if (component && parent)
        parent->addChild(component);
    return component;
}

// Stores the numbers only. A position takes effect through updatePosition, which show calls on the
// root.
void placeRel(QXComponent* component, float relX, float absX, float relY, float absY)
{
    if (!component)
        return;
    component->mRelX = relX;
    component->mAbsX = absX;
    component->mRelY = relY;
    component->mAbsY = absY;
}

// Out of the tree and handed to the dispose pool, children and all (the
// portrait, a character, does not go there by itself).
void letGo(QXDisplayObject* object)
{
    if (!object)
        return;
    QXTween::disposeTween(object, nullptr);
    // Read before the object is taken apart: it decides whether the object still has to be handed
    // to the pool below, which must happen only once.
    const bool pooled = object->autoDispose;
    object->removeFromParent(false);
    object->dispose();
    if (!pooled)
        QXDisposePool::instance()->add(object);
}

}  // namespace

QXStoryManager::QXStoryManager() = default;

QXStoryManager::~QXStoryManager() = default;

QXStoryManager* QXStoryManager::instance()
{
    // Lives to the end of the process: cut-scenes may still name it while
    // static storage is torn down.
    static QXStoryManager* manager = new QXStoryManager();
    manager->keepFromScripts();
    return manager;
}

void QXStoryManager::init(QXLayout* layout, QXDisplayContainer* container)
{
    // Drops the parts, timers and skip listener of an earlier init. It also resets the container,
    // so it has to come before the assignment below.
    clear();
    mContainer = container;
    if (layout) {
        mRoot = layout;
        mTop = layout->findComponent("top");
        mBottom = layout->findComponent("bottom");
        mLeft = layout->findComponent("left");
        mRight = layout->findComponent("right");
        mText = layout->findComponent("text");
        mSkip = layout->findComponent("skip");
    } else {
        buildDefault();
    }
    QXAvatarSet* portrait = QXAvatarSet::createObj();
    if (portrait) {
        portrait->setScale(2.0f, 2.0f, 2.0f);
        portrait->setLighting(true);
        portrait->reset();
    }
    // The portrait stays outside the display tree until dress puts it under the left or right
    // anchor.
    mPortrait = portrait;
    if (QXComponent* skip = mSkip.get())
        skip->addEventListener(QXMouseEvent::MOUSE_DOWN, QXFunction::fromMethod(this, &QXStoryManager::onSkip));
}

void QXStoryManager::buildDefault()
{
    QXLayout* root = QXLayout::createObj();
    if (!root)
        return;
    root->mRelWidth = 1.0f;
    root->mRelHeight = 1.0f;
    placeRel(root, 0.0f, 0.0f, 0.0f, 0.0f);
    mRoot = root;
    // Tells clear to dispose this root; a root from a script's layout is only detached.
    mOwnsRoot = true;
    // The entries of a braced list are evaluated in order, so the first component made is the top
    // bar and the second the bottom one.
    QXComponent* bars[2] = {part(root), part(root)};
    for (QXComponent* bar : bars) {
        if (!bar)
            continue;
        bar->setBackground("tex_white");
        bar->setBackgroundColor(0xFF000000u);
        bar->mRelWidth = 1.0f;
        bar->setHeight(100.0f);
    }
    // Relative 1 with an offset of -100 puts the 100-high bar flush with the bottom edge. The top
    // bar keeps its position fields as created.
    placeRel(bars[1], 0.0f, 0.0f, 1.0f, -100.0f);
    mTop = bars[0];
    mBottom = bars[1];
    mLeft = part(root);
    placeRel(mLeft.get(), 0.5f, -300.0f, 1.0f, 0.0f);
    mRight = part(root);
    placeRel(mRight.get(), 0.5f, 300.0f, 1.0f, 0.0f);
    QXComponent* text = part(root);
    // Starting 200 left of the middle with a width of 400 centres the line.
    placeRel(text, 0.5f, -200.0f, 1.0f, -60.0f);
    if (text) {
        text->setWidth(400.0f);
        text->setHeight(20.0f);
    }
    mText = text;
    QXComponent* skip = part(root);
    placeRel(skip, 1.0f, -100.0f, 1.0f, -50.0f);
    if (skip) {
        skip->setWidth(100.0f);
        skip->setHeight(20.0f);
        skip->setTitleText(kSkipText);
        skip->setTitleFont(kSkipFont);
        skip->setTitleColor(0xFFFF00);
    }
    mSkip = skip;
}

void QXStoryManager::clear()
{
    // Both timers call back into this manager, so they stop before the parts they work on are let
    // go.
    mHideCall.stop();
    mSpeakCall.stop();
    // A script's layout outlives this call, and its skip button would otherwise keep calling
    // onSkip.
    if (QXComponent* skip = mSkip.get())
        skip->removeEventListener(QXMouseEvent::MOUSE_DOWN, QXFunction::fromMethod(this, &QXStoryManager::onSkip));
    // A layout the script gave stays the script's.
    if (mOwnsRoot)
        letGo(mRoot.get());
    else if (QXComponent* root = mRoot.get())
        root->removeFromParent(false);
    mOwnsRoot = false;
    letGo(mPortrait.get());
    for (QXWeakRef<QXComponent>* field : {&mRoot, &mTop, &mBottom, &mLeft, &mRight, &mText, &mSkip})
        field->reset();
    mPortrait.reset();
    mContainer.reset();
    mStory.reset();
}

QXDisplayContainer* QXStoryManager::shownIn() const
{
    QXDisplayContainer* container = mContainer.get();
    return container ? container : QXLayer::uiLayer();
}

void QXStoryManager::slide(QXComponent* bar, float from, float to)
{
    if (!bar)
        return;
    // The starting offset is applied at once, so the bar does not stay at its old place until the
    // tween moves it.
    bar->mAbsY = from;
    bar->updatePosition();
    QXTweenProp props;
    props.push("absY", to, QXTween::TYPE_LINEAR, nullptr);
    QXTween::fromPool()->start(bar, &props, kSlideSeconds);
}

void QXStoryManager::show(QXStory* story)
{
    mStory = story;
    QXComponent* root = mRoot.get();
    if (!root)
        return;
    QXDisplayContainer* container = shownIn();
    if (QXComponent* ui = story ? story->getUILayer() : nullptr) {
        // The story's own UI layer is added before the caption root, so the captions come later in
        // the same container.
        container->addChild(ui);
        ui->updatePosition();
        ui->updateSize();
    }
    container->addChild(root);
    root->updatePosition();
    root->updateSize();
    if (QXComponent* skip = mSkip.get())
        skip->setVisible(story && story->mCanSkip);
    // A hide from the previous story may still be waiting; its callback would detach the root that
    // was just attached.
    mHideCall.stop();
    const bool bars = story && story->mShowCaption;
    QXComponent* top = mTop.get();
    QXComponent* bottom = mBottom.get();
    for (QXComponent* bar : {top, bottom}) {
        if (bar)
            bar->setVisible(bars);
    }
    if (!bars)
        return;
    // For a height of 100 the top bar's offset runs from -100 to 0. The bottom bar's runs from 0
    // to -100, because it is measured from the lower edge in the default layout. hide plays both
    // ranges backwards.
    if (top)
        slide(top, -top->getHeight(), 0.0f);
    if (bottom)
        slide(bottom, 0.0f, -bottom->getHeight());
}

void QXStoryManager::hide()
{
    QXStory* story = mStory.get();
    QXComponent* root = mRoot.get();
    if (story && story->mShowCaption) {
        QXComponent* top = mTop.get();
        QXComponent* bottom = mBottom.get();
        if (top)
            slide(top, 0.0f, -top->getHeight());
        if (bottom)
            slide(bottom, -bottom->getHeight(), 0.0f);
        // The root goes while the bars are still sliding out.
        mHideCall.start(QXFunction::fromMethod(this, &QXStoryManager::onHidden), kDetachDelayMs, 1);
        return;
    }
    // Without bars there is nothing to slide out, so the root is detached at once and a waiting
    // detach is cancelled.
    mHideCall.stop();
    if (root)
        root->removeFromParent(false);
}

void QXStoryManager::onHidden(void*)
{
    mHideCall.stop();
    if (QXComponent* root = mRoot.get())
        root->removeFromParent(false);
}

void QXStoryManager::onSkip(void*)
{
    QXStory* story = mStory.get();
    // The flag is tested again here because show only read it to decide whether the button is
    // visible, and it may have changed since.
    if (story && story->mCanSkip)
        story->stop();
}

void QXStoryManager::speech(const QXStoryEvent& event, const QXStoryNode& node)
{
    // A UI node shows the line in its own layout's "text" child. The shared caption, portrait and
    // timer are left alone, so a line already running there goes on.
    if (node.type == QXStoryNode::NODE_UI) {
        QXLayout* layout = node.ui.get();
        if (QXComponent* text = layout ? layout->findComponent("text") : nullptr)
            text->setTitleText(systemText(event.text));
        return;
    }
    // Otherwise the end of the previous line would blank this one too early.
    mSpeakCall.stop();
    if (QXComponent* text = mText.get()) {
        text->setTitleAlign(event.uipos == 1   ? QXAlignType::LEFT_CENTER
                            : event.uipos == 2 ? QXAlignType::RIGHT_CENTER
                                               : QXAlignType::CENTER);
        text->setTitleText(systemText(event.text));
        text->setVisible(true);
    }
    if (QXAvatarSet* portrait = mPortrait.get()) {
        portrait->setRotationZ(event.uipos == 1 ? 15.0f : event.uipos == 2 ? -15.0f : 0.0f);
        portrait->reset();
        // Only role nodes have parts to dress the portrait with; for other nodes it stays reset
        // and is not attached here.
        if (node.type == QXStoryNode::NODE_ROLE)
            dress(node, event.uipos);
    }
    // Seconds become milliseconds, so 1.5 gives 1500; a negative duration counts as 0.
    const int ms = ScriptNumber::to<int>(static_cast<double>(event.duration) * 1000.0);
    mSpeakCall.start(QXFunction::fromMethod(this, &QXStoryManager::onSpeechEnd), ms < 0 ? 0 : ms, 1);
}

void QXStoryManager::dress(const QXStoryNode& node, int uipos)
{
    QXAvatarSet* portrait = mPortrait.get();
    if (!portrait)
        return;
    // Uses the same mapping as QXStoryNode::startRole: entries 0 to 3 have their own part code,
    // and later ones reuse code 3, so the index never leaves the table.
    for (std::size_t i = 0; i < node.files.size(); ++i)
        portrait->setEntity(QXStoryNode::kPartCodes[i < 4 ? i : 3], node.files[i], true);
    portrait->setAnimSet(node.animset);
    for (const std::string& url : node.binds)
        QXStoryNode::bindEffect(*portrait, url);
    // Sides 0 and 1 use the left anchor and every other value the right one, so a centred line
    // with side 0 has its portrait on the left.
    QXComponent* anchor = (uipos == 0 || uipos == 1) ? mLeft.get() : mRight.get();
    if (!anchor)
        return;
    // The height is read after the parts are set, so that it belongs to the current speaker;
    // updatePosition then applies the new offset.
    anchor->mAbsY = portrait->getBoxHeight();
    anchor->updatePosition();
    anchor->addChild(portrait);
}

// Ends the line by emptying and hiding the text and resetting the portrait, which stays attached
// to its anchor for the next speaker.
void QXStoryManager::onSpeechEnd(void*)
{
    mSpeakCall.stop();
    if (QXComponent* text = mText.get()) {
        text->setTitleText("");
        text->setVisible(false);
    }
    if (QXAvatarSet* portrait = mPortrait.get())
        portrait->reset();
}
