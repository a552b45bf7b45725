/*
 * Builds a character from an avatar text and writes the assembly back as text. setAvatarTxt
 * applies a cached text at once or queues a load that ends in onTextArrived; both reach applyText,
 * which requests the parts, then the animation set, then the effects that waited. The inited flag
 * decides whether bindEffectSystem queues a url or plays it. The tint and the gray look each run
 * on their own timer.
 */
#include "character/QXAvatarSet.h"

#include "assets/QXAssets.h"
#include "character/QXCharacterEffect.h"
#include "character/QXEffectPool.h"
#include "core/QXByteArray.h"
#include "core/QXConfigFile.h"
#include "core/QXObjEvent.h"
#include "core/QXUtils.h"
#include "model/QXAnimationSet.h"

QX_DEFINE_TYPE(QXAvatarSet, QXAvatar)

namespace {

constexpr int kEffectZOrder = 8388607;

}  // namespace

QXAvatarSet::~QXAvatarSet()
{
    cancelText();
}

std::string QXAvatarSet::partUrl(int partId) const
{
    QXEntity* part = getEntity(partId);
    return part ? part->getMeshUrl() : std::string();
}

void QXAvatarSet::cancelText()
{
    if (pendingTxtUrl.empty())
        return;
    // The queued handler is bound to this object, so it has to leave the asset queue before the
    // object goes or asks for another text.
    if (QXAssets::instance)
        QXAssets::instance->removeLoad(pendingTxtUrl, QXFunction::fromMethod(this, &QXAvatarSet::onTextArrived));
    pendingTxtUrl.clear();
}

void QXAvatarSet::setAvatarTxt(const std::string& url)
{
    // Set before anything is applied, because applyText takes the folder for relative urls from
    // it.
    resUrl = url;
    cancelText();
    QXAssets* assets = QXAssets::instance;
    if (!assets)
        return;
    if (const QXConfigFile* cached = assets->getConfigFile(url)) {
        applyText(cached);
        return;
    }
    pendingTxtUrl = url;
    assets->loadFile(url, QXFunction::fromMethod(this, &QXAvatarSet::onTextArrived), 0);
}

void QXAvatarSet::onTextArrived(void*)
{
    QXAssets* assets = QXAssets::instance;
    const QXConfigFile* text = assets ? assets->getConfigFile(pendingTxtUrl) : nullptr;
    pendingTxtUrl.clear();
    applyText(text);
}

void QXAvatarSet::applyText(const QXConfigFile* text)
{
    pendingTxtUrl.clear();
    // A missing or empty text leaves inited as it was, so on a fresh set the effects go on
    // waiting.
    if (!text || text->numItems() == 0)
        return;
    const std::string folder = QXUtils::trimFilename(resUrl);
    std::string animSetUrl;
    QXWeakRef<QXAvatarSet> alive(this);
    // A copy: loading a part may run listeners that replace the asset
    // queue's texts.
    const auto values = text->itemAt(0).values;
    for (const auto& entry : values) {
        const std::string& value = entry.second;
        // A value starting with '/' is used as it stands; others are taken relative to the text's
        // folder.
        const std::string url = !value.empty() && value[0] == '/' ? value : folder + value;
        if (entry.first == "animset") {
            // Held back until the loop ends, so the parts are requested before the animation set
            // wherever the key sorts.
            animSetUrl = url;
            continue;
        }
        setEntity(getPartID(entry.first), url, true);
        // Listeners run by the part load may delete this avatar; no member may be touched after
        // that.
        if (!alive)
            return;
    }
    if (!animSetUrl.empty()) {
        setAnimSet(animSetUrl);
        if (!alive)
            return;
    }
    std::vector<std::string> waiting;
    waiting.swap(pendingEffects);
    // Must precede the loop: while it is false, bindEffectSystem would put each url back into
    // pendingEffects instead of playing it.
    inited = true;
    for (const std::string& url : waiting) {
        if (!url.empty())
            bindEffectSystem(url);
    }
    QXEvent event(this, QXObjEvent::OBJ_INITED);
    dispatch(&event);
}

std::string QXAvatarSet::toText() const
{
    std::string text = "[default]\r\n";
    // Only what the character holds: a set still loading (or waiting for its
    // packs) is not written, as parts still loading are not.
    QXAnimationSet* set = getAnimSet();
    // Empty values are skipped below, so a character with only a body gives the [default] line and
    // one body line.
    const std::string animSetUrl = set ? set->resUrl : std::string();
    const std::pair<const char*, std::string> lines[] = {
        {"animset", animSetUrl},   {"body", getBodyResUrl()}, {"weapon", getWeaponResUrl()},
        {"hair", getHairResUrl()}, {"face", getFaceResUrl()},
    };
    for (const auto& line : lines) {
        if (!line.second.empty())
            text += std::string(line.first) + "=" + line.second + "\r\n";
    }
    return text;
}

void QXAvatarSet::writeByteArray(QXByteArray* bytes) const
{
    if (!bytes)
        return;
    bytes->setPosition(0);
    bytes->writeUTFBytes(toText());
}

void QXAvatarSet::bindEffectSystem(const std::string& url)
{
    if (url.empty())
        return;
    if (!inited) {
        pendingEffects.push_back(url);
        return;
    }
    auto& list = effects[url];
    QXCharacterEffect* effect = nullptr;
    // The first effect still alive for this url is replayed, so binding the same url twice does
    // not add a second one.
    for (auto& entry : list) {
        if ((effect = entry.get()) != nullptr)
            break;
    }
    if (!effect) {
        effect = QXEffectPool::obtain(url, true, playSound);
        if (!effect)
            return;
        list.push_back(effect);
    }
    effect->delay = 0.0f;
    effect->owner = this;
    effect->playSound = playSound;
    effect->setPosition(0.0f, 0.0f, 0.0f);
    effect->setZOrder(kEffectZOrder);
    addChild(effect, -1);
    effect->bindBoneName.clear();
    effect->replay();
}

void QXAvatarSet::paint(float r, float g, float b)
{
    setColor(r, g, b, 1.0f);
    for (QXEntity* part : livingParts())
        part->setColor(r, g, b, 1.0f);
}

void QXAvatarSet::setDurationColor(float r, float g, float b, int durationMs)
{
    mColorTimer.stop();
    // A duration of 0 or less starts no timer, so the tint stays until another call changes it.
    if (durationMs > 0)
        mColorTimer.start(QXFunction::fromMethod(this, &QXAvatarSet::onColorEnd), durationMs, 1);
    paint(r, g, b);
}

void QXAvatarSet::onColorEnd(void*)
{
    mColorTimer.stop();
    // Goes back to white, not to the colour shown before the tint.
    paint(1.0f, 1.0f, 1.0f);
}

void QXAvatarSet::setDurationGray(int durationMs)
{
    mGrayTimer.stop();
    if (durationMs > 0)
        mGrayTimer.start(QXFunction::fromMethod(this, &QXAvatarSet::onGrayEnd), durationMs, 1);
    setShowGray(true);
}

void QXAvatarSet::onGrayEnd(void*)
{
    mGrayTimer.stop();
    setShowGray(false);
}

void QXAvatarSet::reset()
{
    resUrl.clear();
    inited = false;
    QXAvatar::reset();
}

void QXAvatarSet::dispose()
{
    // The load and both timers call back into this object, so they end before the base class tears
    // it down.
    cancelText();
    mColorTimer.stop();
    mGrayTimer.stop();
    QXAvatar::dispose();
}
