#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/QXRankedList.h"
#include "core/QXSubscribers.h"
#include "core/QXWeakRef.h"
#include "model/QXObj3D.h"
#include "world/QXScene.h"
#include "world/story/QXStoryCamera.h"

class QXComponent;
class QXDisplayContainer;
class QXStoryEvent;
class QXStoryNode;
class QXXML;

// A cut-scene: camera keyframes and nodes (characters, effects, layouts with
// their timed events) read from a ".story" document or built by a script,
// played inside a scene. While it plays, each frame moves the scene camera
// along the keyframes (from the view it had at the start, back to that view
// at the duration), starts every event that has come due, keeps walking
// characters on the ground, and stops itself with OBJ_PLAYOUT once the
// duration has passed. The cut-scene owns its keyframes and nodes, and two
// layers of its own for effect and UI nodes.
class QXStory : public QXObj3D {
    QX_DECLARE_TYPE(QXStory)
public:
    QXStory();
    ~QXStory() override;

    // The document. setStory reads it at once when the asset queue holds it,
    // else when it arrives; reading appends to the lists.
    void setStory(const std::string& url);
    const std::string& getResUrl() const { return mResUrl; }
    void setResUrl(const std::string& url) { mResUrl = url; }
    // Reads a story document into the lists, then counts as initialised.
    void readXML(QXXML* root);
    void initWithEmpty();
    void saveXML(QXXML* node) const;

    // The story takes keyframes and nodes over, from the story that held
    // them before if any. One already listed changes nothing; -1 or an index
    // past the end appends, one below -1 inserts at the front. addNode does
    // not set the node's story.
    void addCamera(QXStoryCamera* camera, int index = -1);
    // Frees a listed keyframe (or node): it leaves the list and reads as
    // deleted to scripts at once, and its memory goes at the next flush when
    // the engine may still be inside it.
    void removeCamera(QXStoryCamera* camera);
    int getCameraIndex(const QXStoryCamera* camera) const;
    QXStoryCamera* getCamera(int index) const;
    int getCameraCount() const { return static_cast<int>(mCameras.size()); }
    void addNode(QXStoryNode* node, int index = -1);
    void removeNode(QXStoryNode* node);
    int getNodeIndex(const QXStoryNode* node) const;
    QXStoryNode* getNode(int index) const;
    int getNodeCount() const { return static_cast<int>(mNodes.size()); }
    // Moves the node at from before position to of the shortened list (or to
    // the end); false when from equals to or is outside the list.
    bool switchNode(int from, int to);

    void start();
    void stop();
    void pause() { mPause = true; }
    void resume() { mPause = false; }
    void dispose() override;
    void advance(float ms) override;

    QXDisplayContainer* getEffectLayer() const;
    QXComponent* getUILayer() const;
    bool isAutoStart() const { return mAutoStart; }
    void setAutoStart(bool value) { mAutoStart = value; }

    // The scene whose terrain gives the ground heights; the story does not
    // own it and reads null once it is gone.
    QXScene* getScene() const { return mScene.get(); }
    void setScene(QXScene* scene) { mScene = scene; }
    // The ground height under a point given in the story's own plane (the
    // story's position is added): 0 without a scene or a terrain.
    float groundHeight(float px, float py) const;

    float mDuration = 0.0f;
    float mElapsed = 0.0f;
    bool mPlaying = false;
    bool mPause = false;
    bool mShowCaption = false;
    bool mCanSkip = false;
    // Told of every event the player starts, just before it acts, with the
    // elapsed seconds at the start of that frame: an editor follows the
    // time line with it.
    QXSubscribers<const QXStoryEvent&, float> eventStarts;

private:
    friend struct QXStoryCamera;
    friend class QXStoryNode;
    // Take a keyframe or node out of its list without deleting it.
    void letGoCamera(QXStoryCamera* camera);
    void letGoNode(QXStoryNode* node);

    void onStoryLoaded(void* arg);
    void withdrawRequest();
    void markInited();
    // The keyframe step of an advance from e over dt seconds.
    void moveCamera(float e, float dt);
    // Walking characters and the node's due events.
    void advanceNode(QXStoryNode& node, float e, float dt);

    std::string mResUrl;
    std::string mPendingUrl;
    // Made by the constructor and owned; null once disposed.
    QXWeakRef<QXDisplayContainer> mEffectLayer;
    QXWeakRef<QXComponent> mUILayer;
    // Owned: deleted with the story or when removed.
    QXRankedList<QXStoryCamera> mCameras;
    QXRankedList<QXStoryNode> mNodes;
    bool mAutoStart = false;
    QXWeakRef<QXScene> mScene;
    // The keyframe the camera left last, and the view it returns to at the
    // duration: the camera as it was when the story started.
    QXStoryCamera mFrom;
    QXStoryCamera mReturn;
};
