#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/QXWeakRef.h"
#include "particles/QXParticleSystem.h"
#include "particles/QXParticleTemplete.h"

struct QXParticleRecord;

// A particle system whose particles drive objects instead of quads: a model
// per particle when the entity file is a ".mesh", else an effect. There is
// one object per pool index, made on the first particle born there and then
// reused: a dying particle hides its object, the next birth at the index
// restarts it. Outside editor mode the system replays the shared recording
// of its file.
class QXParticleSystemEntity : public QXParticleSystem {
    QX_DECLARE_TYPE(QXParticleSystemEntity)
public:
    QXParticleSystemEntity() = default;
    ~QXParticleSystemEntity() override;

    void dispose() override;
    void render(QXRenderStateStack* stack) override;
    // Entity particle systems are never hit.
    bool intersectRay(const QXRay& ray, QXVector4* result) override { return false; }
    void pause() override;
    void resume() override;
    void initTotalParticles() override;
    void setEntityFile(const std::string& path) override;
    void loadXML(QXXML* root) override;
    void updateParticles(bool force) override;
    // Null when the pool is full, or when the entity file names neither a
    // model nor an effect: then no pool record is taken either.
    QXParticle* createParticle() override;
    void destroyParticle(QXParticle* particle, int slot) override;
    bool updateParticle(QXParticle* particle, int slot) override;
    QXParticleTemplete* makeTemplete() override;

    // The object of the slot, made when missing, restarted; null when none
    // can be made.
    QXObj3D* createParticleEntity(int index);
    void setEntityCount(uint32_t n);
    void hideUnusedEntities();
    void returnAllEntities();

    QXObj3D* getEntity(int index) const;
    int getEntitySlots() const { return static_cast<int>(mEntities.size()); }
    uint32_t getEntityCount() const { return mEntityCount; }
    QXParticleTemplete* getTemplete() const override { return mTemplete.get(); }

    // Effects made for particles may themselves hold entity systems whose
    // particles make effects: at most this many such systems stand between
    // a made effect and the root. Files are downloaded content, and each
    // level multiplies the objects by a quota.
    static constexpr int kMaxEffectNesting = 2;
    // At most this many effects made for particles live under one root (the
    // outermost effect, or entity system when no effect holds it), however
    // many systems make them: a file may list 256 systems, each making up to
    // 30 effects a level. A hand-made effect asks for a few dozen.
    static constexpr int kMaxParticleEffects = 256;
    // What particles make is also weighed by what it holds: a model is one
    // object, an effect one and one for each of its particle systems (all
    // it may list while its file loads), and what the entity systems of a
    // made effect make in turn is charged to the same root. One root holds
    // at most rootObjects, all roots together sessionObjects; past either
    // the object is not made (one line).
    struct Limits {
        int rootObjects = 4096;
        int sessionObjects = 16384;
    };
    static Limits limits;
    // Objects charged to all roots together.
    static int sessionObjects() { return sSessionObjects; }
    // As a root: the objects charged to it.
    int getParticleObjects() const { return mParticleObjects; }

private:
    // What a particle or a recorded particle gives its object.
    struct Placement {
        const QXVector3* position;
        const QXVector3* offset;
        const QXVector3* rotation;
        const QXVector3* scale;
        const QXColor* colour;
        const QXUVTransform* uvRect;
        const QXMatrix3D* matrix;
    };
    void place(int index, const Placement& placement);
    void replayStep();
    bool fileKindKnown() const;
    // False (with one line, once per file) when the entity file is an
    // effect already playing above this system (a cycle of files), the
    // effect would sit deeper than kMaxEffectNesting, or the root already
    // holds kMaxParticleEffects; otherwise the effect is charged to the root.
    bool mayMakeEffect();
    // The count of particle-made effects a root keeps; null for another
    // kind of object or none.
    static int* effectsUnder(QXObj3D* root);
    // Gives back n charged effects (all with -1).
    void refundEffects(int n = -1);
    // The outermost effect or entity system above this one (itself when
    // none), the depth of entity systems on the way and whether an effect
    // on the way plays the entity file.
    QXObj3D* findRoot(int& depth, bool& cycle);
    // False (one line per root file) when an object of that weight would
    // pass the root's or the session's objects; the weights of the objects
    // already made are brought up to date first.
    bool mayWeigh(QXObj3D* root, int weight);
    // What the object weighs, as above, and how much of that is for an
    // effect whose file is still loading.
    struct Weight {
        int objects = 0;
        int waiting = 0;
        bool operator!=(const Weight& o) const { return objects != o.objects || waiting != o.waiting; }
    };
    static Weight weightOf(QXObj3D* object);
    static int* objectsUnder(QXObj3D* root);
    // Each slot's object weighed again (gone ones weigh nothing) and the
    // charges moved to root.
    void reweigh(QXObj3D* root);
    void chargeObjects(int delta, int waiting);

    std::vector<QXWeakRef<QXObj3D>> mEntities;
    // The matrices the objects follow, one per slot, owned here: a
    // particle's own birth matrix goes with the particle's next reset.
    std::vector<std::unique_ptr<QXMatrix3D>> mMatrices;
    uint32_t mEntityCount = 0;
    QXParticleTempleteRef mTemplete;
    // As a root: the particle-made effects living under this system.
    int mParticleEffects = 0;
    // The root charged for the effects this system made, and how many.
    QXWeakRef<QXObj3D> mChargedRoot;
    int mCharged = 0;
    // As a root: the objects charged to it. As a maker: what each slot's
    // object weighs, their sum, and the root they are charged to.
    int mParticleObjects = 0;
    std::vector<Weight> mWeights;
    int mChargedObjects = 0;
    int mChargedWaiting = 0;
    QXWeakRef<QXObj3D> mObjectsRoot;
    static int sSessionObjects;
    // Of those, charged for effects whose files are still loading: a
    // refusal then may pass once they have, and is not reported yet.
    static int sSessionWaiting;
};
