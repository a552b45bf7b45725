#pragma once

#include <string>
#include <vector>

#include "character/QXAvatar.h"
#include "character/QXCallTimer.h"

class QXByteArray;
class QXConfigFile;

// An avatar described by an avatar text: a section whose keys name the
// animation set ("animset") and the part meshes ("body", "weapon", "hair",
// "face"). Loading the text assembles the character; writing it saves the
// assembly. Effects bound before the text is applied wait for it, and two
// timed looks (a tint, gray) end by themselves.
class QXAvatarSet : public QXAvatar {
    QX_DECLARE_TYPE(QXAvatarSet)
public:
    QXAvatarSet() = default;
    ~QXAvatarSet() override;

    std::string getResUrl() const { return resUrl; }
    void setResUrl(const std::string& url) { resUrl = url; }
    void setAvatarTxt(const std::string& url);
    // Applies a parsed avatar text (the asset queue's arrival).
    void applyText(const QXConfigFile* text);

    std::string getBodyResUrl() const { return partUrl(PART_BODY); }
    std::string getWeaponResUrl() const { return partUrl(PART_WEAPON); }
    std::string getHairResUrl() const { return partUrl(PART_HAIR); }
    std::string getFaceResUrl() const { return partUrl(PART_FACE); }
    void setBodyResUrl(const std::string& url) { setEntity(PART_BODY, url, true); }
    void setWeaponResUrl(const std::string& url) { setEntity(PART_WEAPON, url, true); }
    void setHairResUrl(const std::string& url) { setEntity(PART_HAIR, url, true); }
    void setFaceResUrl(const std::string& url) { setEntity(PART_FACE, url, true); }

    // The avatar text from position 0. The array grows when the text does
    // not fit; null writes nothing.
    void writeByteArray(QXByteArray* bytes) const;
    std::string toText() const;
    void bindEffectSystem(const std::string& url);

    virtual void setDurationColor(float r, float g, float b, int durationMs);
    virtual void setDurationGray(int durationMs);

    void reset() override;
    void dispose() override;

    std::string resUrl;
    std::vector<std::string> pendingEffects;
    std::string pendingTxtUrl;

private:
    std::string partUrl(int partId) const;
    void onTextArrived(void*);
    void cancelText();
    void onColorEnd(void*);
    void onGrayEnd(void*);
    void paint(float r, float g, float b);

    QXCallTimer mColorTimer;
    QXCallTimer mGrayTimer;
};
