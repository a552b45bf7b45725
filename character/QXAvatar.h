#pragma once

#include <map>
#include <string>
#include <vector>

#include "character/QXEntity.h"
#include "core/QXWeakRef.h"
#include "render/scene/QXEntityDraw.h"

class QXCharacterEffect;
class QXPackFile;
class QXSound;
struct QXVector3;

// A character assembled from parts: body, hair, face and weapon are child
// entities, each loading its own mesh and, for every animation, its own
// skeleton, all taking their frame from the avatar's clock. The avatar
// forwards speeds and render switches to its parts, plays effect systems
// with a per-url limit and the animations' sounds, loads parts from packs,
// and draws through the avatar draw (blob shadow, placeholder).
class QXAvatar : public QXEntity {
    QX_DECLARE_TYPE(QXAvatar)
public:
    static constexpr int PART_HAIR = 1;
    static constexpr int PART_FACE = 2;
    static constexpr int PART_WEAPON = 3;
    static constexpr int PART_BODY = 4;

    static bool sLoadUsePack;
    static bool& sLoadUseProgress;

    QXAvatar();
    ~QXAvatar() override;

    static int getPartID(const std::string& name);
    QXEntity* getEntity(int partId) const;
    // The part's entity for url (the same one when it already shows url),
    // or null: an empty url empties the part, and in pack mode the part is
    // set once the pack has arrived.
    QXEntity* setEntity(int partId, const std::string& url, bool usePack);
    void removeEntity(int partId);
    const std::map<int, QXWeakRef<QXEntity>>& getParts() const { return parts; }

    QXCharacterEffect* setEffectSystem(const std::string& url, bool bind = true, const QXVector3* offset = nullptr,
                                       const QXVector3* fraction = nullptr, float delay = 0.0f, float duration = 0.0f,
                                       const QXVector3* targetPoint = nullptr, QXObj3D* target = nullptr,
                                       int rotation = -1, int limit = 1);
    // Null for an unknown url or an index outside its list; asking never
    // enters a list.
    QXCharacterEffect* getEffectSystem(const std::string& url, int index) const;
    int getEffectCount(const std::string& url) const;
    void removeEffectSystem(const std::string& url, QXCharacterEffect* effect = nullptr);
    int effectFinished(QXObject* effect) override;

    virtual void setPlaySound(bool on);
    virtual void setBeAttack(bool on, int durationMs);
    virtual float getLoadProgress();
    bool isLoaded() override;

    void setPlaySpeed(float speed) override;
    void setOpenBlend(bool on) override;
    void setLoadPriority(int priority) override;
    void setShowGray(bool on) override;
    void setLampLight(QXColor* color) override;
    void setLighting(bool on) override;
    void setSpecular(bool on) override;
    void setShowShadow(bool on) override;
    void setShowGlow(bool on) override;
    void setShowEdge(bool on) override;

    void setAnimSet(const std::string& url) override;
    void setAnimName(const std::string& animName, const std::string& next, bool playOnce = false, bool restart = false,
                     bool holdEnd = false, bool fromHit = false) override;
    void updateAnimSet() override;
    int setFrameID(int frame) override;
    void resetChildRibbons() override;
    int syncShowPatch(QXEntity* source) override;
    int syncShowGhost(QXEntity* source) override;
    QXAxisBox& getAxisBox() override;
    float getBoxHeight() override;
    bool intersectRay(const QXRay& ray, QXVector4* result) override;
    void reset() override;
    void render(QXRenderStateStack* stack) override;

    // The height a role's blob shadow stays below it.
    virtual float getShadowDrop() const { return 0.0f; }
    // Entities attached by effect code that animate with the avatar.
    void addModelEntity(QXEntity* entity);
    // An effect's extra model worn by the avatar: its colour (0xRRGGBB,
    // alpha kept) is set on every call; the first call also gives it the
    // avatar's blend switch, makes it a display child following the avatar
    // itself, loads the skeleton of the animation playing, and lists it, so
    // that it plays the avatar's animation from then on.
    void attachEffectModel(QXEntity* model, uint32_t rgb);
    // Out of its display parent (not disposed) and off the list.
    void detachEffectModel(QXEntity* model);
    QXEntity* getPlaceholder() const { return placeholder.get(); }
    bool isPackPending() const { return !pendingPacks.empty(); }
    QXSound* getSound() const { return sound.get(); }
    QXAvatarDrawState& getDrawState() { return mDrawState; }

    std::map<int, QXWeakRef<QXEntity>> parts;
    std::map<std::string, std::vector<QXWeakRef<QXCharacterEffect>>> effects;
    std::vector<QXWeakRef<QXEntity>> modelEntities;
    QXWeakRef<QXEntity> placeholder;
    bool playSound = false;
    QXWeakRef<QXSound> sound;
    std::map<int, std::string> pendingPacks;
    std::map<int, QXWeakRef<QXPackFile>> packs;
    std::string deferredAnimSet;

protected:
    // getAxisBox's copy of the box of the part it answers for: a part is
    // freed when it is replaced, and a box inside it would dangle in whoever
    // kept it.
    QXAxisBox mShownBox;
    // Every part, in part-id order (gone ones skipped).
    std::vector<QXEntity*> livingParts() const;
    // Hands a switch the avatar has just taken on to its parts, and to the
    // placeholder for the looks it shows while the parts load.
    template <typename Owner, typename Value>
    void forwardToParts(void (Owner::*set)(Value), Value value, bool placeholderToo = false);
    void stopSound();

private:
    void loadPack(int partId, const std::string& packUrl, const std::string& url);
    void onPackArrived(void*);
    void releasePacks();
    QXObj3D* makePlaceholder();
    void bindEffect(QXCharacterEffect* effect);

    QXAvatarDrawState mDrawState;
};
