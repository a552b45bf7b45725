#include "world/story/QXStoryNode.h"

#include "character/QXAvatar.h"
#include "character/QXEffectPool.h"
#include "character/QXRole.h"
#include "core/QXDisposePool.h"
#include "core/QXTween.h"
#include "display/QXDisplayContainer.h"
#include "ui/QXLayout.h"
#include "world/story/QXStory.h"
#include "world/story/QXStoryEvent.h"
#include "world/story/QXStoryList.h"
#include "world/story/QXStoryRecords.h"

const int QXStoryNode::kPartCodes[4] = {QXAvatar::PART_BODY, QXAvatar::PART_WEAPON, QXAvatar::PART_HAIR,
                                        QXAvatar::PART_FACE};

namespace {

// Above every other child of the character.
constexpr int kBoundEffectZOrder = 0x7FFFFF;

// Out of the display tree: the tweens on it end, and it goes with dispose.
// Characters and effects do not dispose themselves into the pool; the node
// made them, so the node hands them over.
void release(QXDisplayObject* object)
{
    if (!object)
        return;
    QXTween::disposeTween(object, nullptr);
    const bool pooled = object->autoDispose;
    if (object->getParent())
        object->removeFromParent(true);
    else
        object->dispose();
    if (!pooled)
        QXDisposePool::instance()->add(object);
}

}  // namespace

QXStoryNode::~QXStoryNode()
{
    if (QXStory* holder = mHolder.untilFreed())
        holder->letGoNode(this);
    // The events go with the node; none of them calls back into a list that
    // is being taken apart.
    storylist::destroyAll(mEvents, [](QXStoryEvent& event) { event.mHolder.reset(); });
    QXStoryRecords::destroyed().notify(this, "QXStoryNode");
}

void QXStoryNode::setType(int value)
{
    if (value == type)
        return;
    type = value;
    clearObjects();
}

void QXStoryNode::clearObjects()
{
    // Each leaves the node before it is disposed: its OBJ_DISPOSE listeners
    // may clear or remove this node again, and then find nothing left to do.
    QXRole* character = role.get();
    role.reset();
    QXEffectSystem* system = effect.get();
    effect.reset();
    QXLayout* layout = ui.get();
    ui.reset();
    release(character);
    release(system);
    release(layout);
}

void QXStoryNode::setAnimset(const std::string& value)
{
    if (value == animset)
        return;
    animset = value;
    if (QXRole* character = role.get())
        character->setAnimSet(value);
    if (QXEffectSystem* system = effect.get())
        system->setEffect(value, true);
    if (QXLayout* layout = ui.get())
        layout->setLayout(value);
}

void QXStoryNode::setFileAt(std::size_t index, const std::string& url)
{
    if (files.size() < 4)
        files.resize(4);
    files[index] = url;
    if (QXRole* character = role.get())
        character->setEntity(kPartCodes[index], url, true);
}

void QXStoryNode::addEvent(QXStoryEvent* event, int index)
{
    // Listed here only while this node holds it: a fresh one (every one a
    // file brings) is appended without searching the list.
    if (!event || (event->mHolder.untilFreed() == this && getEventIndex(event) >= 0))
        return;
    if (QXStoryNode* previous = event->mHolder.untilFreed())
        previous->letGoEvent(event);
    storylist::insert(mEvents, event, index);
    event->mHolder = this;
}

void QXStoryNode::removeEvent(QXStoryEvent* event)
{
    if (getEventIndex(event) < 0)
        return;
    event->mHolder.reset();
    storylist::remove(mEvents, event, "QXStoryEvent");
}

void QXStoryNode::letGoEvent(QXStoryEvent* event)
{
    if (storylist::release(mEvents, event))
        event->mHolder.reset();
}

int QXStoryNode::getEventIndex(const QXStoryEvent* event) const
{
    return storylist::indexOf(mEvents, event);
}

QXStoryEvent* QXStoryNode::getEvent(int index) const
{
    return storylist::at(mEvents, index);
}

void QXStoryNode::start()
{
    QXStory* owner = story.get();
    if (!owner)
        return;
    switch (type) {
    case NODE_ROLE:
        startRole(*owner);
        break;
    case NODE_EFFECT:
        startEffect(*owner);
        break;
    case NODE_UI:
        startLayout(*owner);
        break;
    default:
        break;
    }
}

void QXStoryNode::startRole(QXStory& owner)
{
    if (QXRole* existing = role.get()) {
        existing->setAlpha(0.0f);
        return;
    }
    QXRole* character = QXRole::createObj();
    if (!character)
        return;
    role = character;
    character->playSound = true;
    character->setName(name);
    character->setLighting(true);
    character->setShowShadow(true);
    character->setTouchable(true);
    for (std::size_t i = 0; i < files.size(); ++i)
        character->setEntity(kPartCodes[i < 4 ? i : 3], files[i], true);
    character->setAnimSet(animset);
    for (const std::string& url : binds) {
        if (!url.empty())
            bindEffect(*character, url);
    }
    character->setAlpha(0.0f);
    owner.addChild(character);
}

void QXStoryNode::bindEffect(QXAvatar& character, const std::string& url)
{
    if (url.empty())
        return;
    auto& list = character.effects[url];
    QXCharacterEffect* effect = nullptr;
    for (const auto& entry : list) {
        if ((effect = entry.get()) != nullptr)
            break;
    }
    if (effect) {
        effect->playSound = character.playSound;
    } else {
        effect = QXEffectPool::obtain(url, true, character.playSound);
        if (!effect)
            return;
        list.push_back(effect);
    }
    effect->delay = 0.0f;
    effect->owner = &character;
    // A character that plays its sounds also shakes the screen with them.
    if (auto* system = dynamic_cast<QXEffectSystem*>(effect))
        system->mShakeEnable = character.playSound;
    effect->setPosition(0.0f, 0.0f, 0.0f);
    effect->setZOrder(kBoundEffectZOrder);
    character.addChild(effect, -1);
    effect->bindBoneName.clear();
    effect->replay();
}

void QXStoryNode::startEffect(QXStory& owner)
{
    if (QXEffectSystem* existing = effect.get()) {
        existing->setAlpha(0.0f);
        return;
    }
    QXDisplayContainer* layer = owner.getEffectLayer();
    if (!layer)
        return;
    QXEffectSystem* made = QXEffectSystem::createObj();
    if (!made)
        return;
    effect = made;
    made->playSound = true;
    made->mShakeEnable = true;
    made->mMotionBlurEnable = true;
    made->setName(name);
    made->setTouchable(true);
    made->setEffect(animset, true);
    made->setAlpha(0.0f);
    layer->addChild(made);
}

void QXStoryNode::startLayout(QXStory& owner)
{
    if (QXLayout* existing = ui.get()) {
        existing->setAlpha(0.0f);
        return;
    }
    QXComponent* layer = owner.getUILayer();
    if (!layer)
        return;
    QXLayout* layout = QXLayout::createObj();
    if (!layout)
        return;
    ui = layout;
    layout->setName(name);
    layout->setTouchable(true);
    layout->setLayout(animset);
    layout->setAlpha(0.0f);
    layer->addChild(layout);
}
