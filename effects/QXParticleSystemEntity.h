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
};
