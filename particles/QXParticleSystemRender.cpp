#include "particles/QXParticleSystemRender.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "assets/QXAssets.h"
#include "display/QXRenderStateStack.h"
#include "particles/QXParticleBatch.h"
#include "particles/QXParticleHost.h"
#include "particles/QXParticleQuadBuffers.h"
#include "particles/QXParticleRenderTemplete.h"
#include "render/QXCamera.h"
#include "render/QXContext.h"
#include "render/QXDeclarationCache.h"
#include "render/QXDrawSetup.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXIndexBuffer.h"
#include "render/QXRenderContext.h"
#include "render/QXRenderer.h"
#include "render/QXShaderConstants.h"
#include "render/QXTexture.h"
#include "render/QXVertexBuffer.h"
#include "render/scene/QXDebugBounds.h"

QX_DEFINE_TYPE(QXParticleSystemRender, QXParticleSystem)

namespace {

constexpr int kVertexStage = 0;
constexpr int kPixelStage = 1;
void setVector(int stage, int id, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    QXContext::instance->setProgramVectors(stage, id, v, 1);
}

// The siblings the last run reached past, in the order the holder draws them
// next: those whose quads it drew and those between that draw nothing this
// frame. Each skips its own draw when its turn comes, and one drawing
// nothing does not end the run for the rest. Only compared, never followed.
std::vector<const QXParticleSystemRender*> sRunRest;
size_t sRunNext = 0;

bool sameMatrix(const QXMatrix3D& a, const QXMatrix3D& b)
{
    return std::equal(a.m, a.m + 16, b.m);
}

// What the render state stack adds for the system when its holder pushes
// it (see QXRenderStateStack::push): its transform once it was ever set,
// else nothing.
QXMatrix3D pushedTransform(QXParticleSystemRender& system)
{
    if (system.transformDirty || system.transformChanged)
        return system.getTransformMatrix();
    return QXMatrix3D();
}

}  // namespace

bool QXParticleSystemRender::sDrawMerging = true;

QXParticleSystemRender::~QXParticleSystemRender()
{
    // The manager keeps what draws touched: a system deleted without dispose
    // must not stay listed there.
    releaseGPU();
    if (QXFreeGPUManager* manager = QXFreeGPUManager::instance())
        manager->remove(this);
}

int QXParticleSystemRender::getProgramId() const
{
    // World-space replays carry each particle by the matrix of its birth.
    const bool skinned = real_world_space && !mBirthMatrices.empty();
    if (rotate_direction)
        return (mBlendMultiply ? 512 : 510) + (skinned ? 20 : 0);
    if (billboard_type)
        return (mBlendMultiply ? 502 : 500) + (skinned ? 20 : 0);
    if (skinned)
        return mBlendMultiply ? 364 : 360;
    return mBlendMultiply ? 320 : 310;
}

void QXParticleSystemRender::releaseGPU()
{
    for (QXVertexBuffer** buffer : {&mVertexBuffer, &mTexcoordBuffer}) {
        if (*buffer) {
            (*buffer)->dispose();
            delete *buffer;
            *buffer = nullptr;
        }
    }
}

bool QXParticleSystemRender::hasGPU()
{
    return mVertexBuffer && (!mOwnTexcoords || mTexcoordBuffer) && QXParticleQuadBuffers::instance().ready(mCapacity);
}

bool QXParticleSystemRender::uploadGPU()
{
    // Made when missing, refreshed when a step wrote quads since.
    vertexBuffer();
    texcoordBuffer();
    indexBuffer();
    return hasGPU();
}

void QXParticleSystemRender::dispose()
{
    releaseGPU();
    if (QXFreeGPUManager* manager = QXFreeGPUManager::instance())
        manager->remove(this);
    if (QXParticleTemplete* templete = mTemplete.get())
        templete->masterGone(this);
    mTemplete.reset();
    QXParticleSystem::dispose();
}

void QXParticleSystemRender::initTotalParticles()
{
    QXParticleSystem::initTotalParticles();
    std::fill(mBirthMatrices.begin(), mBirthMatrices.end(), 0.0f);
    mReplayCounter = -1;
    mReplayFrame = -1;
}

QXParticleTemplete* QXParticleSystemRender::makeTemplete()
{
    if (durationTime > 0.0f)
        return new QXParticleRenderTemplete();
    return new QXParticleRenderLifeTemplete();
}

void QXParticleSystemRender::updateParticles(bool force)
{
    if (mUseTemplete && !force) {
        replayStep();
        return;
    }
    QXWeakRef<QXParticleSystemRender> alive(this);
    QXParticleSystem::updateParticles(force);
    if (!alive)
        return;
    // Systems step before the frame is drawn; a system that draws nothing
    // (no texture, no device, a master being recorded) leaves its buffers
    // alone, and one drawn in a run hands its quads over as the run draws.
    if (mLiveCount > 0 && getTexture() && QXContext::instance && !mRecording && !mInRun)
        uploadGPU();
}

void QXParticleSystemRender::replayStep()
{
    // The file read again may run listeners that delete the system.
    if (takeOverAbandoned(mTemplete))
        return;
    QXParticleTemplete* templete = mTemplete.get();
    if (!templete || templete->getState() != QXParticleTemplete::FINISHED) {
        mStepTime = 0.0f;
        return;
    }
    if (axisBox.empty)
        axisBox.mergeBox(templete->getBox());
    const int n = templete->getFrameCount();
    int frame = templete->replayFrameIndex(*this);
    if (frame >= 0 && real_world_space) {
        mReplayCounter = (mReplayCounter + 1) % n;
        frame = mReplayCounter;
    }
    if (frame < 0) {
        mReplayFrame = -1;
        endReplay();
        return;
    }
    const QXParticleFrame& shown = *templete->getFrames()[static_cast<size_t>(frame)];
    mLiveCount = shown.count;
    mReplayFrame = frame;
    if (real_world_space && !shown.newSlots.empty()) {
        const size_t size = static_cast<size_t>(quota > 0 ? quota : 0) * 12;
        if (mBirthMatrices.empty())
            mBirthMatrices.assign(size, 0.0f);
        const float* m = worldMatrix.m;
        for (int32_t slot : shown.newSlots) {
            const size_t at = static_cast<size_t>(slot) * 12;
            if (slot < 0 || at + 12 > mBirthMatrices.size())
                continue;
            const float rows[12] = {m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14]};
            std::copy(rows, rows + 12, mBirthMatrices.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    mStepTime = 0.0f;
}

void QXParticleSystemRender::loadXML(QXXML* root)
{
    loadRecorded(root, mTemplete);
}

void QXParticleSystemRender::setCapacity(uint32_t n)
{
    releaseGPU();
    mCapacity = n;
    mVertexData.resize(static_cast<size_t>(n) * 4 * kVertexFloats, 0.0f);
    // Every slot shows the whole texture again: the shared corners serve
    // until a particle shows part of it.
    mOwnTexcoords = false;
    std::vector<float>().swap(mTexcoordData);
    mTexcoordDirty = true;
}

const std::vector<float>& QXParticleSystemRender::getTexcoordData() const
{
    if (mOwnTexcoords)
        return mTexcoordData;
    return QXParticleQuadBuffers::instance().cornerTexcoordData(mCapacity);
}

void QXParticleSystemRender::makeOwnTexcoords()
{
    const std::vector<float>& corners = QXParticleQuadBuffers::instance().cornerTexcoordData(mCapacity);
    mTexcoordData.assign(corners.begin(),
                         corners.begin() + static_cast<std::ptrdiff_t>(mCapacity) * 4 * kTexcoordFloats);
    mOwnTexcoords = true;
    mTexcoordDirty = true;
}

bool QXParticleSystemRender::updateParticle(QXParticle* particle, int slot)
{
    if (!QXParticleSystem::updateParticle(particle, slot))
        return false;
    if (quota > 0 && mCapacity < static_cast<uint32_t>(quota))
        setCapacity(static_cast<uint32_t>(quota));
    if (slot >= 0 && static_cast<uint32_t>(slot) < mCapacity)
        writeQuad(*particle, slot);
    return true;
}

void QXParticleSystemRender::writeQuad(const QXParticle& particle, int slot)
{
    const float w = particle.scale.x * particle.width;
    const float h = particle.scale.y * particle.height;
    const float hw = w / 2;
    const float hh = h / 2;
    const float cx = center_point.x;
    const float cy = center_point.y;
    const QXVector3& p = particle.position;

    QXVector3 start[4];
    float param[4][4] = {};
    if (rotate_direction) {
        QXVector3 d = particle.velocity;
        const float length = d.length();
        if (length != 0.0f)
            d = QXVector3(d.x / length, d.y / length, d.z / length);
        const QXVector3 head(d.x * h * cy, d.y * h * cy, d.z * h * cy);
        const QXVector3 tail(d.x * h * (1 - cy), d.y * h * (1 - cy), d.z * h * (1 - cy));
        start[0] = start[1] = QXVector3(p.x + head.x, p.y + head.y, p.z + head.z);
        start[2] = start[3] = QXVector3(p.x - tail.x, p.y - tail.y, p.z - tail.z);
        const float side[4] = {-hw, hw, hw, -hw};
        for (int i = 0; i < 4; ++i) {
            param[i][0] = d.x;
            param[i][1] = d.y;
            param[i][2] = d.z;
            param[i][3] = side[i];
        }
    } else {
        float corner[4][2];
        if (particle.rotation.x == 0.0f) {
            const float offsets[4][2] = {
                {-cx * w, -cy * h}, {-(1 - cx) * w, (1 - cy) * h}, {(1 - cx) * w, (1 - cy) * h}, {cx * w, -cy * h}};
            std::copy(&offsets[0][0], &offsets[0][0] + 8, &corner[0][0]);
        } else {
            const float a = -particle.rotation.x * 3.1415927f / 180.0f;
            const float c = std::cos(a);
            const float s = std::sin(a);
            const float box[4][2] = {{-hw, -hh}, {-hw, hh}, {hw, hh}, {hw, -hh}};
            for (int i = 0; i < 4; ++i) {
                corner[i][0] = c * box[i][0] - s * box[i][1];
                corner[i][1] = s * box[i][0] + c * box[i][1];
            }
        }
        for (int i = 0; i < 4; ++i) {
            if (billboard_type) {
                start[i] = p;
                param[i][0] = corner[i][0];
                param[i][1] = corner[i][1];
            } else {
                start[i] = QXVector3(p.x + corner[i][0], p.y + corner[i][1], p.z);
            }
        }
    }

    const bool grows = mElapsed - delayTime <= time_to_live_min + time_to_live_max;
    // A live world-space system measures its particles where they are; a
    // recorded one measures the vertices, which carry its own transform.
    const bool measuresPoints = real_world_space && !mUseTemplete;
    if (grows && measuresPoints) {
        axisBox.mergePos(p.x - hw, p.y - hw, p.z);
        axisBox.mergePos(p.x - hw, p.y + hw, p.z);
        axisBox.mergePos(p.x + hw, p.y + hw, p.z);
        axisBox.mergePos(p.x + hw, p.y - hw, p.z);
    }
    // A recorded master bakes its own transform into the vertices: its
    // replays do not apply theirs.
    const QXMatrix3D* local = !particle.birthMatrix && mUseTemplete ? &QXSprite3D::getTransformMatrix() : nullptr;
    float* v = &mVertexData[static_cast<size_t>(slot) * 4 * kVertexFloats];
    for (int i = 0; i < 4; ++i, v += kVertexFloats) {
        QXVector3 at = start[i];
        if (particle.birthMatrix)
            particle.birthMatrix->transformVector(start[i], &at);
        else if (local)
            local->transformVector(start[i], &at);
        v[0] = at.x;
        v[1] = at.y;
        v[2] = at.z;
        v[3] = particle.colour.r;
        v[4] = particle.colour.g;
        v[5] = particle.colour.b;
        v[6] = particle.colour.a;
        v[7] = param[i][0];
        v[8] = param[i][1];
        v[9] = param[i][2];
        v[10] = param[i][3];
        if (grows && !measuresPoints) {
            if (rotate_direction)
                axisBox.mergePos(at.x + param[i][3], at.y + param[i][3], at.z);
            else
                axisBox.mergePos(at.x + param[i][0], at.y + param[i][1], at.z);
        }
    }
    mVertexDirty = true;
    if (particle.uvRect) {
        if (!mOwnTexcoords)
            makeOwnTexcoords();
        const QXUVTransform& r = *particle.uvRect;
        const float uv[4][2] = {{r.uStart, r.vEnd}, {r.uStart, r.vStart}, {r.uEnd, r.vStart}, {r.uEnd, r.vEnd}};
        float* t = &mTexcoordData[static_cast<size_t>(slot) * 4 * kTexcoordFloats];
        for (int i = 0; i < 4; ++i) {
            t[i * kTexcoordFloats] = uv[i][0];
            t[i * kTexcoordFloats + 1] = uv[i][1];
        }
        mTexcoordDirty = true;
    }
}

QXVertexBuffer* QXParticleSystemRender::vertexBuffer()
{
    if (mCapacity == 0 || !QXContext::instance)
        return nullptr;
    const int vertices = static_cast<int>(mCapacity) * 4;
    if (!mVertexBuffer) {
        mVertexBuffer = QXContext::instance->createVertexBuffer(vertices, kVertexFloats);
        if (mVertexBuffer)
            mVertexBuffer->upload(mVertexData.data(), 0, vertices);
        mVertexDirty = false;
    } else if (mVertexDirty) {
        mVertexBuffer->upload(mVertexData.data(), 0, mLiveCount * 4);
        mVertexDirty = false;
    }
    return mVertexBuffer;
}

QXVertexBuffer* QXParticleSystemRender::texcoordBuffer()
{
    if (mCapacity == 0 || !QXContext::instance)
        return nullptr;
    if (!mOwnTexcoords)
        return QXParticleQuadBuffers::instance().cornerTexcoords(mCapacity);
    const int vertices = static_cast<int>(mCapacity) * 4;
    if (!mTexcoordBuffer) {
        mTexcoordBuffer = QXContext::instance->createVertexBuffer(vertices, kTexcoordFloats);
        if (mTexcoordBuffer)
            mTexcoordBuffer->upload(mTexcoordData.data(), 0, vertices);
        mTexcoordDirty = false;
    } else if (mTexcoordDirty) {
        mTexcoordBuffer->upload(mTexcoordData.data(), 0, mLiveCount * 4);
        mTexcoordDirty = false;
    }
    return mTexcoordBuffer;
}

QXIndexBuffer* QXParticleSystemRender::indexBuffer()
{
    if (mCapacity == 0 || !QXContext::instance)
        return nullptr;
    return QXParticleQuadBuffers::instance().indices(mCapacity);
}

void QXParticleSystemRender::prepareRender()
{
    QXParticleSystem::prepareRender();
    mHolderTurn = true;
}

void QXParticleSystemRender::render(QXRenderStateStack* stack)
{
    const bool holderTurn = mHolderTurn;
    mHolderTurn = false;
    // Drawn already by the run of the sibling before, with nothing between.
    bool drawn = false;
    if (sRunNext < sRunRest.size()) {
        drawn = holderTurn && sRunRest[sRunNext] == this;
        if (drawn)
            ++sRunNext;
        else
            sRunRest.clear();
    }
    if (quota > kMaxQuota || mRecording)
        return;
    worldMatrix = stack->current().matrix;
    boundBoxStale = true;
    if (!QXCamera::isUIPass()) {
        QXCamera& camera = QXCamera::sceneCamera();
        camera.buildFrustum();
        if (!camera.frustum.intersectBBox(getBoundBox()))
            return;
    }
    if (!drawn)
        drawQuads(stack, holderTurn);
    worldMatrix = stack->current().matrix;
    boundBoxStale = true;
    QXDisplayContainer::render(stack);
    if (QXRenderer::sShowBounds && showsBounds())
        QXDebugBounds::drawObject(this, stack);
}

bool QXParticleSystemRender::showsBounds() const
{
    if (showBounds)
        return true;
    auto* host = dynamic_cast<QXParticleHost*>(parent);
    return host && host->hostShowsBounds();
}

bool QXParticleSystemRender::canJoinRun() const
{
    // Exactly this class: a subclass may draw otherwise. What draws after
    // the quads (children, bounds) or differently (repeats, recordings,
    // texture coordinates or bones of its own, a clip of its own that moves
    // the scissor) keeps the system out.
    return typeid(*this) == typeid(QXParticleSystemRender) && quota > 0 && quota <= kMaxQuota && !mRecording &&
           !mUseTemplete && !mTemplete && !mOwnTexcoords && mBirthMatrices.empty() && clipRect.empty &&
           mLiveCount >= 0 && static_cast<uint32_t>(mLiveCount) <= mCapacity &&
           (!getRepeatOffsets() || getRepeatOffsets()->empty());
}

bool QXParticleSystemRender::drawsLike(QXParticleSystemRender& other)
{
    if (other.getTexture() != getTexture() || other.repeat_tile != repeat_tile ||
        other.mBlendAdditive != mBlendAdditive || other.mBlendMultiply != mBlendMultiply ||
        other.mOpenWarp != mOpenWarp || other.rotate_direction != rotate_direction ||
        other.billboard_type != billboard_type || other.real_world_space != real_world_space ||
        other.color.r != color.r || other.color.g != color.g || other.color.b != color.b || other.alpha != alpha ||
        other.getRenderScaleZ() != getRenderScaleZ())
        return false;
    // The same place: the holder pushes both onto the same state.
    const QXMatrix3D mine = pushedTransform(*this);
    if (!sameMatrix(mine, pushedTransform(other)))
        return false;
    // A streak's direction goes through the system's own transform.
    if (rotate_direction &&
        (useLocalMatrix != other.useLocalMatrix ||
         (!useLocalMatrix && !sameMatrix(QXSprite3D::getTransformMatrix(), other.QXSprite3D::getTransformMatrix()))))
        return false;
    return true;
}

void QXParticleSystemRender::collectRun(QXRenderStateStack* stack, std::vector<QXParticleSystemRender*>& run,
                                        std::vector<const QXParticleSystemRender*>& passed)
{
    run.clear();
    passed.clear();
    run.push_back(this);
    // Only in the holder's own walk of its children is it known what is
    // drawn next; the quads come before the system's children and bounds.
    if (!sDrawMerging || !parent || !canJoinRun() || numChildren() > 0 || QXRenderer::sShowBounds)
        return;
    const auto& siblings = parent->children;
    // The container keeps each child's place: a search of the siblings
    // before it would cost every system of a long holder its whole list.
    const int place = parent->findChildIndex(this);
    if (place < 0)
        return;
    const size_t at = static_cast<size_t>(place);
    uint32_t quads = static_cast<uint32_t>(mLiveCount);
    const QXMatrix3D& state = stack->current().matrix;
    QXCamera& camera = QXCamera::sceneCamera();
    for (size_t i = at + 1; i < siblings.size(); ++i) {
        QXDisplayObject* next = siblings[i];
        // The walk passes over these without drawing anything.
        if (!next->visible || next->culled)
            continue;
        if (typeid(*next) != typeid(QXParticleSystemRender))
            break;
        auto* other = static_cast<QXParticleSystemRender*>(next);
        if (!other->canJoinRun() || !drawsLike(*other))
            break;
        // A sibling its own turn would draw nothing for adds nothing, unless
        // its children draw after it.
        bool draws = other->mLiveCount > 0;
        if (draws && !QXCamera::isUIPass()) {
            other->worldMatrix = state;
            other->boundBoxStale = true;
            draws = camera.frustum.intersectBBox(other->getBoundBox());
        }
        if (draws) {
            if (quads + static_cast<uint32_t>(other->mLiveCount) > QXParticleQuadBuffers::kMaxQuads)
                break;
            quads += static_cast<uint32_t>(other->mLiveCount);
            run.push_back(other);
        }
        passed.push_back(other);
        if (other->numChildren() > 0)
            break;
    }
    while (!passed.empty() && passed.back() != run.back())
        passed.pop_back();
}

void QXParticleSystemRender::releaseOwnVertices()
{
    if (mVertexBuffer) {
        mVertexBuffer->dispose();
        delete mVertexBuffer;
        mVertexBuffer = nullptr;
    }
    mVertexDirty = true;
}

void QXParticleSystemRender::drawQuads(QXRenderStateStack* stack, bool holderTurn)
{
    QXContext* context = QXContext::instance;
    QXTexture* texture = getTexture();
    if (!context || QXRenderer::sShadowMapPass || QXRenderer::sReflectionPass || QXRenderer::sDepthPass ||
        QXRenderer::sGlowPass || mLiveCount == 0 || !texture)
        return;
    auto* recording = dynamic_cast<QXParticleRenderTemplete*>(mTemplete.get());
    if (mTemplete && (!recording || recording->getState() != QXParticleTemplete::FINISHED || mReplayFrame < 0))
        return;
    QXFreeGPUManager* manager = QXFreeGPUManager::instance();
    QXParticleBatch& batch = QXParticleBatch::instance();
    static std::vector<QXParticleSystemRender*> run;
    static std::vector<const QXParticleSystemRender*> passed;
    run.clear();
    passed.clear();
    if (holderTurn && !recording)
        collectRun(stack, run, passed);
    uint32_t runQuads = 0;
    for (QXParticleSystemRender* system : run)
        runQuads += static_cast<uint32_t>(system->mLiveCount);
    // The shared buffer is made at once, deferred uploads or not: a run
    // drawn one by one in its first frame would grow the device's record of
    // the frame by a draw for every system, and it keeps that size.
    if (run.size() > 1 && !batch.reserve(runQuads, true))
        run.resize(1);
    const bool merged = run.size() > 1;
    if (!merged) {
        // While the device defers uploads, buffers not on the device yet are
        // queued for the upload steps and the system shows from a later
        // frame; otherwise they are made now. A system whose quads went in a
        // run until now has them in hand and shows at once.
        QXObject* buffers = recording ? static_cast<QXObject*>(recording) : this;
        if (QXContext::frameEnded && !buffers->hasGPU() && (recording || !mInRun)) {
            if (manager)
                manager->addPending(buffers);
            return;
        }
        if (!buffers->uploadGPU())
            return;
    }
    stack->drawCalls += 1;
    const bool skinned = real_world_space && !mBirthMatrices.empty();
    const int program = getProgramId();
    const int blendKind = mBlendMultiply   ? QXRenderContext::BLEND_MUL
                          : mBlendAdditive ? QXRenderContext::BLEND_ADD
                                           : QXRenderContext::BLEND_NORMAL;
    if (!setupDraw(program, blendKind, QXContext::CULL_NONE, false, true, false, false, false))
        return;
    const bool flat = !rotate_direction && !billboard_type;
    context->setDeclaration(QXDeclarationCache::instance()->getDeclaration(flat ? 41 : 40));

    float colourTest = 1.01f;
    if (mBlendMultiply && mOpenWarp && QXRenderer::sOpenWarpEffect) {
        colourTest = 0.01f;
        QXRenderer::sWarpRequest = true;
    }
    setVector(kPixelStage, CONST_COLORTEST, 0.5f, 1.0f, 0.0f, colourTest);

    QXCamera& camera = QXCamera::getRenderCamera();
    const QXMatrix3D& state = stack->current().matrix;
    if (rotate_direction) {
        QXMatrix3D dir = state;
        if (!useLocalMatrix)
            dir.prepend(QXSprite3D::getTransformMatrix());
        dir.append(camera.viewMatrix());
        context->setProgramMatrix(kVertexStage, CONST_PARTICLE_DIR_MATRIX, &dir, 0);
    }
    setVector(kVertexStage, CONST_ACOLOR, color.r, color.g, color.b, stack->current().alpha);
    if (flat) {
        QXMatrix3D mvp = real_world_space ? QXMatrix3D() : state;
        mvp.append(camera.viewProjectionMatrix());
        context->setProgramMatrix(kVertexStage, CONST_MVP_MATRIX, &mvp, 0);
    } else {
        QXMatrix3D worldView = real_world_space ? QXMatrix3D() : state;
        worldView.append(camera.viewMatrix());
        context->setProgramMatrix(kVertexStage, CONST_WORLD_VIEW_MATRIX, &worldView, 0);
        QXMatrix3D projection =
            camera.getViewportRect().empty ? camera.projectionMatrix() : camera.projViewportMatrix();
        context->setProgramMatrix(kVertexStage, CONST_PROJ_MATRIX, &projection, 0);
        const float k = stack->current().scaleZ;
        setVector(kVertexStage, CONST_PARTICLE_SCALE, k, k, 1.0f, 1.0f);
    }
    if (skinned)
        context->setProgramVectors(kVertexStage, CONST_BONE_MATRICES, mBirthMatrices.data(),
                                   static_cast<int>(mBirthMatrices.size() / 4));
    if (QXContext::frameEnded && !texture->hasGPU()) {
        if (manager)
            manager->addPending(texture);
        return;
    }
    if (manager)
        manager->touch(texture);
    context->bindTexture(0, texture, repeat_tile, false);
    if (merged) {
        // The run's quads one system after another, drawn as one; each
        // sibling in it skips its own draw when its turn comes.
        QXParticleQuadBuffers& shared = QXParticleQuadBuffers::instance();
        if (manager) {
            manager->touch(&batch);
            manager->touch(&shared);
        }
        context->bindVertexBuffer(batch.buffer(), 0);
        context->bindVertexBuffer(shared.cornerTexcoords(batch.capacity()), 1);
        QXIndexBuffer* indices = shared.indices(batch.capacity());
        if (!indices)
            return;
        // A run longer than a piece of the buffer goes in several pieces,
        // in order; a system's quads may straddle two.
        size_t next = 0;
        uint32_t taken = 0;
        for (uint32_t left = runQuads; left > 0;) {
            const uint32_t piece = std::min(left, batch.capacity());
            const int32_t first = batch.beginRun(piece);
            if (first < 0)
                return;
            for (uint32_t need = piece; need > 0;) {
                QXParticleSystemRender* system = run[next];
                const uint32_t take = std::min(need, static_cast<uint32_t>(system->mLiveCount) - taken);
                batch.append(system->mVertexData.data() + static_cast<size_t>(taken) * 4 * kVertexFloats, take);
                need -= take;
                taken += take;
                if (taken == static_cast<uint32_t>(system->mLiveCount)) {
                    ++next;
                    taken = 0;
                }
            }
            batch.endRun();
            if (left < runQuads)
                stack->drawCalls += 1;
            stack->triangles += 2 * static_cast<int>(piece);
            context->drawIndexed(indices, first * 6, 2 * static_cast<int>(piece));
            left -= piece;
        }
        sRunRest = passed;
        sRunNext = 0;
        for (QXParticleSystemRender* system : run) {
            system->mInRun = true;
            system->releaseOwnVertices();
        }
        return;
    }
    mInRun = false;
    int firstIndex = 0;
    if (recording) {
        if (manager)
            manager->touch(recording);
        mDrawIndexBuffer = recording->bindFrame(mReplayFrame, firstIndex);
    } else {
        if (manager) {
            manager->touch(this);
            manager->touch(&QXParticleQuadBuffers::instance());
        }
        context->bindVertexBuffer(vertexBuffer(), 0);
        context->bindVertexBuffer(texcoordBuffer(), 1);
        mDrawIndexBuffer = indexBuffer();
    }
    if (!mDrawIndexBuffer)
        return;
    stack->triangles += 2 * mLiveCount;
    context->drawIndexed(mDrawIndexBuffer, firstIndex, 2 * mLiveCount);
    drawRepeats(stack, firstIndex);
}

void QXParticleSystemRender::drawRepeats(QXRenderStateStack* stack, int firstIndex)
{
    const std::vector<QXVector3>* offsets = getRepeatOffsets();
    if (!offsets || offsets->empty())
        return;
    QXContext* context = QXContext::instance;
    QXCamera& camera = QXCamera::getRenderCamera();
    const bool flat = !rotate_direction && !billboard_type;
    // The repeats reuse the bound buffers and program: one draw call in all.
    for (const QXVector3& offset : *offsets) {
        QXMatrix3D m = real_world_space ? QXMatrix3D() : worldMatrix;
        m.appendTranslation(offset.x, offset.y, offset.z);
        m.append(flat ? camera.viewProjectionMatrix() : camera.viewMatrix());
        context->setProgramMatrix(kVertexStage, flat ? CONST_MVP_MATRIX : CONST_WORLD_VIEW_MATRIX, &m, 0);
        stack->triangles += 2 * mLiveCount;
        context->drawIndexed(mDrawIndexBuffer, firstIndex, 2 * mLiveCount);
    }
}
