#include "world/story/QXStory.h"

#include "assets/QXAssets.h"
#include "character/QXRole.h"
#include "core/QXEvent.h"
#include "core/QXFunction.h"
#include "core/QXLifetime.h"
#include "core/QXObjEvent.h"
#include "core/QXScheduler.h"
#include "core/QXXML.h"
#include "display/QXDisplayContainer.h"
#include "display/QXLayer.h"
#include "render/QXCamera.h"
#include "ui/QXComponent.h"
#include "world/story/QXStoryEvent.h"
#include "world/story/QXStoryFile.h"
#include "world/story/QXStoryList.h"
#include "world/story/QXStoryManager.h"
#include "world/story/QXStoryNode.h"
#include "world/story/QXStoryRecords.h"

QX_DEFINE_TYPE(QXStory, QXObj3D)

namespace {

QXStoryCamera currentView(float time)
{
    QXCamera& camera = QXCamera::sceneCamera();
    QXStoryCamera view;
    view.time = time;
    view.eye = camera.eye;
    view.center = camera.center;
    view.up = camera.up;
    return view;
}

void showView(const QXStoryCamera& view)
{
    QXCamera& camera = QXCamera::sceneCamera();
    camera.setEye(view.eye.x, view.eye.y, view.eye.z);
    camera.setCenter(view.center.x, view.center.y, view.center.z);
    camera.setUp(view.up.x, view.up.y, view.up.z);
}

QXVector3 blend(const QXVector3& from, const QXVector3& to, float k)
{
    return QXVector3(to.x * k + from.x * (1.0f - k), to.y * k + from.y * (1.0f - k), to.z * k + from.z * (1.0f - k));
}

// Out of the display tree with dispose (or disposed when it has no parent).
void letGo(QXDisplayObject* object)
{
    if (!object)
        return;
    if (object->getParent())
        object->removeFromParent(true);
    else
        object->dispose();
}

}  // namespace

QXStoryCamera::~QXStoryCamera()
{
    if (QXStory* holder = mHolder.untilFreed())
        holder->letGoCamera(this);
    QXStoryRecords::destroyed().notify(this, "QXStoryCamera");
}

QXStory::QXStory()
{
    setTouchable(false);
    QXDisplayContainer* effects = QXDisplayContainer::createObj();
    mEffectLayer = effects;
    QXComponent* ui = QXComponent::createObj();
    if (ui) {
        ui->mRelWidth = 1.0f;
        ui->mRelHeight = 1.0f;
        ui->setTouchComp(false);
    }
    mUILayer = ui;
}

QXStory::~QXStory()
{
    withdrawRequest();
    if (QXStoryManager::instance()->getStory() == this)
        QXStoryManager::instance()->forgetStory();
    // By position, not over a copy of the list: a destructor asks for no
    // memory. A node taken out while its objects go leaves its place to the
    // next one.
    for (std::size_t i = 0; i < mNodes.size();) {
        QXStoryNode* node = mNodes.at(i);
        node->clearObjects();
        if (i < mNodes.size() && mNodes.at(i) == node)
            ++i;
    }
    // Keyframes and nodes go with the story; none of them calls back into a
    // list that is being taken apart.
    storylist::destroyAll(mNodes, [](QXStoryNode& node) { node.mHolder.reset(); });
    storylist::destroyAll(mCameras, [](QXStoryCamera& camera) { camera.mHolder.reset(); });
    // Layers not yet handed to the dispose pool are still the story's.
    QXLifetime::free(mEffectLayer.get());
    QXLifetime::free(mUILayer.get());
}

void QXStory::setStory(const std::string& url)
{
    mResUrl = url;
    withdrawRequest();
    QXAssets* assets = QXAssets::instance;
    if (!assets)
        return;
    if (QXXML* loaded = assets->getXML(url)) {
        readXML(loaded);
        return;
    }
    mPendingUrl = url;
    assets->loadFile(url, QXFunction::fromMethod(this, &QXStory::onStoryLoaded), 0);
}

void QXStory::withdrawRequest()
{
    if (mPendingUrl.empty())
        return;
    if (QXAssets::instance)
        QXAssets::instance->removeLoad(mPendingUrl, QXFunction::fromMethod(this, &QXStory::onStoryLoaded));
    mPendingUrl.clear();
}

void QXStory::onStoryLoaded(void*)
{
    // The queue builds a file by its extension and hands the listeners what
    // it built: a story named "*.txt" arrives as a line list or config file.
    // Only a document the queue holds for the url is read.
    const std::string url = mPendingUrl;
    mPendingUrl.clear();
    QXAssets* assets = QXAssets::instance;
    if (QXXML* document = assets && !url.empty() ? assets->getXML(url) : nullptr)
        readXML(document);
}

void QXStory::readXML(QXXML* root)
{
    QXStoryFile::read(root, *this);
    markInited();
}

void QXStory::initWithEmpty()
{
    markInited();
}

void QXStory::markInited()
{
    inited = true;
    QXWeakRef<QXStory> self(this);
    QXEvent event(this, QXObjEvent::OBJ_INITED);
    dispatch(&event);
    if (self && mAutoStart)
        start();
}

void QXStory::saveXML(QXXML* node) const
{
    QXStoryFile::write(*this, node);
}

void QXStory::addCamera(QXStoryCamera* camera, int index)
{
    // Listed here only while this story holds it: a fresh one (every one a
    // file brings) is appended without searching the list.
    if (!camera || (camera->mHolder.untilFreed() == this && getCameraIndex(camera) >= 0))
        return;
    if (QXStory* previous = camera->mHolder.untilFreed())
        previous->letGoCamera(camera);
    storylist::insert(mCameras, camera, index);
    camera->mHolder = this;
}

void QXStory::removeCamera(QXStoryCamera* camera)
{
    if (getCameraIndex(camera) < 0)
        return;
    camera->mHolder.reset();
    storylist::remove(mCameras, camera, "QXStoryCamera");
}

void QXStory::letGoCamera(QXStoryCamera* camera)
{
    if (storylist::release(mCameras, camera))
        camera->mHolder.reset();
}

int QXStory::getCameraIndex(const QXStoryCamera* camera) const
{
    return storylist::indexOf(mCameras, camera);
}

QXStoryCamera* QXStory::getCamera(int index) const
{
    return storylist::at(mCameras, index);
}

void QXStory::addNode(QXStoryNode* node, int index)
{
    // Listed here only while this story holds it: a fresh one (every one a
    // file brings) is appended without searching the list.
    if (!node || (node->mHolder.untilFreed() == this && getNodeIndex(node) >= 0))
        return;
    if (QXStory* previous = node->mHolder.untilFreed())
        previous->letGoNode(node);
    storylist::insert(mNodes, node, index);
    node->mHolder = this;
}

void QXStory::removeNode(QXStoryNode* node)
{
    if (getNodeIndex(node) < 0)
        return;
    // The node's character, effect and layout go with it: left on the story,
    // nobody would release them (a character the story's tweens still
    // count on stayed for the run). Their disposal tells listeners, which
    // may remove the node themselves or delete the story.
    QXWeakRef<QXStory> self(this);
    QXWeakRef<QXStoryNode> alive(node);
    node->clearObjects();
    if (!self || !alive || getNodeIndex(node) < 0)
        return;
    node->mHolder.reset();
    // Weak references read null at once: a story advancing the node stops
    // at it.
    node->retire();
    storylist::remove(mNodes, node, "QXStoryNode");
}

void QXStory::letGoNode(QXStoryNode* node)
{
    if (storylist::release(mNodes, node))
        node->mHolder.reset();
}

int QXStory::getNodeIndex(const QXStoryNode* node) const
{
    return storylist::indexOf(mNodes, node);
}

QXStoryNode* QXStory::getNode(int index) const
{
    return storylist::at(mNodes, index);
}

bool QXStory::switchNode(int from, int to)
{
    return storylist::move(mNodes, from, to);
}

QXDisplayContainer* QXStory::getEffectLayer() const
{
    return mEffectLayer.get();
}

QXComponent* QXStory::getUILayer() const
{
    return mUILayer.get();
}

float QXStory::groundHeight(float px, float py) const
{
    const QXScene* scene = mScene.get();
    return scene ? scene->getTerrainHeight(px + getPositionX(), py + getPositionY()) : 0.0f;
}

void QXStory::start()
{
    if (!inited)
        return;
    mPlaying = true;
    mPause = false;
    mElapsed = 0.0f;
    if (QXScheduler* scheduler = QXScheduler::instance())
        scheduler->addAnimatable(this);
    QXWeakRef<QXStory> self(this);
    for (int i = 0; i < getNodeCount(); ++i) {
        getNode(i)->start();
        if (!self)
            return;
    }
    if (QXAssets::FOR_EDITOR || !mCameras.empty()) {
        mFrom = currentView(0.0f);
        mReturn = currentView(mDuration);
    }
    if (!QXAssets::FOR_EDITOR)
        setVisible(true);
    if (QXDisplayContainer* effects = mEffectLayer.get())
        QXLayer::effectLayer()->addChild(effects);
    QXStoryManager* manager = QXStoryManager::instance();
    if (manager->hasRoot())
        manager->show(this);
    else if (QXComponent* ui = mUILayer.get())
        QXLayer::uiLayer()->addChild(ui);
}

void QXStory::stop()
{
    mPlaying = false;
    mPause = true;
    mElapsed = 0.0f;
    if (QXScheduler* scheduler = QXScheduler::instance())
        scheduler->removeAnimatable(this);
    if (!QXAssets::FOR_EDITOR) {
        setVisible(false);
        if (QXDisplayContainer* effects = mEffectLayer.get())
            effects->removeFromParent(false);
        if (QXComponent* ui = mUILayer.get())
            ui->removeFromParent(false);
    }
    // The captions are shared by every cut-scene: a cut-scene that stops
    // while another one shows its captions leaves them to that one, which
    // is still playing, instead of hiding them under it.
    QXStoryManager* manager = QXStoryManager::instance();
    if (manager->hasRoot() && manager->getStory() == this) {
        manager->hide();
        manager->forgetStory();
    }
    QXEvent event(this, QXObjEvent::OBJ_PLAYOUT);
    dispatch(&event);
}

void QXStory::dispose()
{
    QXWeakRef<QXStory> self(this);
    if (mPlaying)
        stop();
    if (!self)
        return;
    // By index, read again after each node: disposing a node's character
    // sends OBJ_DISPOSE, whose listeners may edit the list or delete the
    // story.
    for (std::size_t i = 0; i < mNodes.size(); ++i) {
        mNodes.at(i)->clearObjects();
        if (!self)
            return;
    }
    letGo(mEffectLayer.get());
    mEffectLayer.reset();
    letGo(mUILayer.get());
    mUILayer.reset();
    // The base announces OBJ_DISPOSE.
    QXObj3D::dispose();
}

void QXStory::advance(float ms)
{
    QXObj3D::advance(ms);
    if (mPause || !visible)
        return;
    const float dt = ms / 1000.0f;
    const float e = mElapsed;
    if (!mCameras.empty())
        moveCamera(e, dt);
    QXWeakRef<QXStory> self(this);
    for (int i = 0; i < getNodeCount(); ++i) {
        advanceNode(*getNode(i), e, dt);
        if (!self)
            return;
    }
    mElapsed = e + dt;
    if (mElapsed > mDuration)
        stop();
}

void QXStory::moveCamera(float e, float dt)
{
    // Every keyframe that comes due in this step is passed; the camera shows
    // the last of them, and the path goes on from there. Snapping to the first
    // alone would make the path depend on the frame rate: a slow frame would
    // leave the camera heading for a key already behind it.
    const QXStoryCamera* due = nullptr;
    const QXStoryCamera* target = nullptr;
    for (const QXStoryCamera* key : mCameras) {
        if (key->time >= e && key->time < e + dt)
            due = key;
        else if (key->time > e && !target)
            target = key;
    }
    if (due) {
        mFrom = *due;
        showView(mFrom);
        return;
    }
    if (!target)
        target = &mReturn;
    if (target->time == mFrom.time) {
        showView(mFrom);
        return;
    }
    const float k = (e - mFrom.time) / (target->time - mFrom.time);
    QXStoryCamera view;
    view.eye = blend(mFrom.eye, target->eye, k);
    view.center = blend(mFrom.center, target->center, k);
    view.up = blend(mFrom.up, target->up, k);
    showView(view);
}

void QXStory::advanceNode(QXStoryNode& node, float e, float dt)
{
    QXWeakRef<QXStoryNode> alive(&node);
    if (QXRole* role = node.role.get()) {
        if (role->updateMove(dt)) {
            const float height = groundHeight(role->getPositionX(), role->getPositionY());
            role->setPositionZ(role->sceneZ + height);
        }
        if (role->isNeedStopMove())
            role->stopMove(role->nextAnimName, 0);
    }
    // Every event that comes due in this step starts, in list order, however
    // close together their times are: a slow frame must not lose an event a
    // fast one would start. The list is read again after each
    // start: an event may end in a script that edits the node.
    QXWeakRef<QXStory> self(this);
    for (int i = 0; alive && self && i < node.getEventCount(); ++i) {
        QXStoryEvent* event = node.getEvent(i);
        if (event->time < e || event->time >= e + dt)
            continue;
        eventStarts.notify(*event, e);
        if (alive && self && node.getEventIndex(event) >= 0)
            event->start(this);
    }
}
