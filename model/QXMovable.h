#pragma once

#include <string>
#include <vector>

#include "core/QXWeakRef.h"
#include "model/CountedRef.h"
#include "model/QXAnimationState.h"
#include "model/QXObj3D.h"

class QXAnimationSet;
class QXMesh;
class QXRenderChunk;
class QXSkeleton;

// A 3D object that shows a model: it loads a mesh, an animation set and one
// skeleton per animation through the asset queue, keeps one render chunk per
// drawable piece of the mesh, names their textures, and plays animations on
// a clock the scheduler advances every frame. It is never drawn itself
// (entities draw); the draw reads the fields below.
//
// Every load in flight is remembered by url and withdrawn before another is
// asked for and on reset; a resource the asset queue already holds is taken
// at once. The mesh and skeleton are counted while held; the animation set
// is not, and is held weakly like the cross-fade's previous skeleton.
class QXMovable : public QXObj3D {
    QX_DECLARE_TYPE(QXMovable)
public:
    static const std::string ANIM_IDLE;
    static const std::string ANIM_WALK;
    static const std::string ANIM_RUN;
    static const std::string ANIM_ATTACK;
    static const std::string ANIM_ATTACK_IDLE;
    static const std::string ANIM_ATTACK_RUN;
    static const std::string ANIM_ATTACK_IN;
    static const std::string ANIM_ATTACK_OUT;
    static const std::string ANIM_HURT;
    static const std::string ANIM_DEAD;
    static const std::string ANIM_RIDE;

    // Auto-dispose off: a disposed movable stays for its owner to delete.
    QXMovable();
    ~QXMovable() override;

    // reset, OBJ_DISPOSE, then the container's dispose.
    void dispose() override;
    // The clock.
    void advance(float ms) override;
    int setFrameID(int frame) override;
    void playNextAnim() override;

    void setMesh(const std::string& url, bool withAnimSet = false);
    std::string getMeshUrl() const;
    QXMesh* getMesh() const { return mesh.get(); }
    QXSkeleton* getSkeleton() const { return skeleton.get(); }
    QXAnimationSet* getAnimSet() const { return animSet.get(); }
    virtual void setAnimSet(const std::string& url);
    virtual void reset();
    virtual void setLoadPriority(int priority) { loadPriority = priority; }
    int getLoadPriority() const { return loadPriority; }
    virtual void setSkinID(int id, const std::string& material);
    int getSkinID() const { return skinID; }
    std::string getSkinMtrl() const { return skinMtrl; }
    virtual void updateTextures();
    // Every render chunk has its main texture (always true in editor mode).
    bool checkTexturesReady();

    virtual void setAnimName(const std::string& animName, const std::string& next, bool playOnce = false,
                             bool restart = false, bool holdEnd = false, bool fromHit = false);
    virtual std::string getAnimName() const { return animState.name; }
    virtual void updateAnimSet();
    virtual void setPlaySpeed(float speed) { playSpeed = speed; }
    virtual void setOpenBlend(bool on) { openBlend = on; }

    void pausePlay() { animState.paused = true; }
    void resumePlay();
    void replayPlay() { animState.rewind(this); }
    bool isPausePlay() const { return animState.paused; }
    bool isFinished() const { return animState.finished; }
    bool isReversePlay() const;
    int getFrameID() const { return static_cast<int>(animState.frame); }

    // Of the current animation; 0 without a set or an animation of the name.
    int getHitpointCount() const;
    float getHitpointTime(int n) const;
    float getTotalTime() const;
    float getCurrTime() const;
    // The frame at that time, shown; nothing without a set.
    void setCurrTime(float seconds);
    int getStartFrame() const;
    int getTotalFrame() const;

    // Loads the skeleton the animation names under this model's stem (a
    // character loads it for each of its parts).
    void loadAnimSkeleton(QXAnimation* anim);

    // Builds the render chunks once the mesh is complete (listener of the
    // mesh's OBJ_LOADED; scene code calls it directly with null).
    void onMeshLoaded(void* event);

    std::vector<QXRenderChunk*> renderChunks;
    CountedRef<QXMesh> mesh;
    CountedRef<QXSkeleton> skeleton;
    std::string meshStem;
    QXWeakRef<QXAnimationSet> animSet;
    QXAnimationState animState;
    int shownFrame = 0;
    bool poseReady = false;
    bool frameShown = false;
    bool chunksBuilt = false;
    bool texturesReady = false;
    bool followParent = false;
    std::string pendingMeshUrl;
    std::string pendingSkeletonUrl;
    std::string pendingAnimSetUrl;
    float playSpeed = 1.0f;
    std::string skinMtrl;
    int skinID = 0;
    int loadPriority = 0;
    QXWeakRef<QXSkeleton> prevSkeleton;
    int prevFrame = 0;
    int blendStart = 0;
    bool openBlend = false;
    std::string nextAnimName;

protected:
    // The movable whose clock the pose follows: the parent movable when
    // followParent, else this one.
    const QXMovable* poseSource() const;
    // The current animation while its set is alive; null otherwise.
    QXAnimation* currentAnim() const;
    void loadSkeleton(const std::string& url);
    void joinScheduler();
    void leaveScheduler();

private:
    void onMeshArrived(void* resource);
    void onAnimSetArrived(void* resource);
    void onSkeletonArrived(void* resource);
    void meshArrived(QXMesh* arrived);
    void animSetArrived(QXAnimationSet* arrived);
    void cancelLoad(std::string& url, void (QXMovable::*handler)(void*));
    // Whether asking for url again is already answered by the load pending
    // for it: not once that load failed or was withdrawn, so a retry loads.
    bool stillAwaits(const std::string& pending, const std::string& url, void (QXMovable::*handler)(void*));
    void clearRenderChunks();
};
