#pragma once

#include "character/QXCallTimer.h"
#include "core/QXObject.h"
#include "core/QXWeakRef.h"

class QXAvatarSet;
class QXComponent;
class QXDisplayContainer;
class QXLayout;
class QXStory;
class QXStoryEvent;
class QXStoryNode;

// The caption UI of cut-scenes, one for the whole program: two black bars
// that slide in over the top and bottom of the screen, the speaker's line
// with a three-dimensional portrait, and a skip button. Scripts build it
// once with init; the cut-scene player shows it when a story starts, hides
// it when the story stops and hands it the speak events. Before init the
// player shows no captions.
//
// The parts live in the display tree (the manager's container, else the UI
// layer) and the manager only names them: each reads null once gone.
class QXStoryManager : public QXObject {
public:
    static constexpr float kSlideSeconds = 0.2f;
    static constexpr int kDetachDelayMs = 100;
    // "跳过剧情" in the system code page.
    static const char* const kSkipText;

    // The manager, made on first use.
    static QXStoryManager* instance();

    // Takes the parts from layout's children "top", "bottom", "left",
    // "right", "text" and "skip" (a missing one stays null), or builds the
    // default caption UI without a layout; the parts are shown in container
    // (null: the UI layer).
    void init(QXLayout* layout, QXDisplayContainer* container);
    // Lets go of the parts and the story, as before init.
    void clear();

    bool hasRoot() const { return mRoot.get() != nullptr; }
    QXStory* getStory() const { return mStory.get(); }
    void forgetStory() { mStory.reset(); }

    // The player's calls: show from start, hide from stop, speech from a
    // speak event.
    void show(QXStory* story);
    void hide();
    void speech(const QXStoryEvent& event, const QXStoryNode& node);

    QXComponent* getRoot() const { return mRoot.get(); }
    QXComponent* getTop() const { return mTop.get(); }
    QXComponent* getBottom() const { return mBottom.get(); }
    QXComponent* getLeft() const { return mLeft.get(); }
    QXComponent* getRight() const { return mRight.get(); }
    QXComponent* getText() const { return mText.get(); }
    QXComponent* getSkip() const { return mSkip.get(); }
    QXAvatarSet* getPortrait() const { return mPortrait.get(); }

private:
    QXStoryManager();
    ~QXStoryManager() override;

    void buildDefault();
    QXDisplayContainer* shownIn() const;
    void slide(QXComponent* bar, float from, float to);
    void onSkip(void*);
    void onHidden(void*);
    void onSpeechEnd(void*);
    void dress(const QXStoryNode& node, int uipos);

    QXWeakRef<QXDisplayContainer> mContainer;
    QXWeakRef<QXComponent> mRoot;
    QXWeakRef<QXComponent> mTop;
    QXWeakRef<QXComponent> mBottom;
    QXWeakRef<QXComponent> mLeft;
    QXWeakRef<QXComponent> mRight;
    QXWeakRef<QXComponent> mText;
    QXWeakRef<QXComponent> mSkip;
    QXWeakRef<QXStory> mStory;
    QXWeakRef<QXAvatarSet> mPortrait;
    // Set when the root is the default caption UI, which the manager made.
    bool mOwnsRoot = false;
    QXCallTimer mHideCall;
    QXCallTimer mSpeakCall;
};
