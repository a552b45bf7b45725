#pragma once

#include <string>

#include "character/QXRole.h"

class QXAvatarSet;

// The player character: a role whose look is carried by a body avatar set
// that is always there, an optional wing set on a bone of the body and an
// optional horse the body rides on a bone of the horse. Animations, render
// switches and timed looks go to the three sets, with the names translated
// for the horse and the wings. Mounting waits in prepareRender until the
// set to attach to has loaded what the attachment needs.
class QXMainRole : public QXRole {
    QX_DECLARE_TYPE(QXMainRole)
public:
    static const std::string kRiderBone;
    static const std::string kWingBone;

    QXMainRole();
    ~QXMainRole() override;

    QXAvatarSet* getBody() const { return body.get(); }
    QXAvatarSet* getHorse() const { return horse.get(); }
    QXAvatarSet* getWing() const { return wing.get(); }
    void setWingUrl(const std::string& url);
    void setHorseUrl(const std::string& url);

    void setAnimName(const std::string& animName, const std::string& next, bool playOnce = false, bool restart = false,
                     bool holdEnd = false, bool fromHit = false) override;
    std::string getAnimName() const override;
    void prepareRender() override;
    void reset() override;

    void setPlaySpeed(float speed) override;
    void setPlaySound(bool on) override;
    void setOpenBlend(bool on) override;
    void setLoadPriority(int priority) override;
    void setShowGray(bool on) override;
    void setLampLight(QXColor* color) override;
    void setLighting(bool on) override;
    void setSpecular(bool on) override;
    void setShowShadow(bool on) override;
    void setShowGlow(bool on) override;
    void setShowEdge(bool on) override;
    void setBeAttack(bool on, int durationMs) override;
    void setDurationColor(float r, float g, float b, int durationMs) override;
    void setDurationGray(int durationMs) override;
    int syncShowPatch(QXEntity* source) override;
    int syncShowGhost(QXEntity* source) override;
    QXAxisBox& getAxisBox() override;
    bool isLoaded() override;
    float getLoadProgress() override;

    // The part of the horse whose animation-set url names the mounted pose
    // that keeps the rider in its attack stance (content data; "46021" by
    // default).
    static std::string sAttackIdleMount;

    QXWeakRef<QXAvatarSet> body;
    QXWeakRef<QXAvatarSet> horse;
    QXWeakRef<QXAvatarSet> wing;
    bool needHorseMount = false;
    bool needWingMount = false;

private:
    QXAvatarSet* makeSet(const std::string& url);
    void dropSet(QXWeakRef<QXAvatarSet>& set);
    void seatBody();
    template <class F>
    void eachSet(F f);
};
