/*
 * Fills four texture slots through the asset queue and keeps a vertex buffer made on demand. The
 * setters share one request routine, which either takes a texture already loaded or sets the
 * slot's waiting bit and registers a callback; the callback clears the bit and looks the texture
 * up by the remembered url. Bits and urls must agree, since withdrawing a request relies on both.
 * After disposal, requests and arrivals are ignored.
 */
#include "model/QXRenderChunk.h"

#include "assets/QXAssets.h"
#include "render/QXContext.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXVertexBuffer.h"

void QXRenderChunk::VertexBufferRelease::operator()(QXVertexBuffer* buffer) const
{
    buffer->dispose();
    delete buffer;
}

QXRenderChunk::~QXRenderChunk()
{
    dispose();
}

// Both loadTexture and removeLoad get their callback from here, so that a withdrawal names the
// same object and method as the request did.
QXFunction QXRenderChunk::handler(Slot slot)
{
    switch (slot) {
    case NORMAL:
        return QXFunction::fromMethod(this, &QXRenderChunk::onNormalTextureLoaded);
    case SPECULAR:
        return QXFunction::fromMethod(this, &QXRenderChunk::onSpecularTextureLoaded);
    case LIGHT:
        return QXFunction::fromMethod(this, &QXRenderChunk::onLightTextureLoaded);
    default:
        return QXFunction::fromMethod(this, &QXRenderChunk::onTextureLoaded);
    }
}

CountedRef<QXTexture>& QXRenderChunk::slotRef(Slot slot)
{
    switch (slot) {
    case NORMAL:
        return normalTexture;
    case SPECULAR:
        return specularTexture;
    case LIGHT:
        return lightTexture;
    default:
        return texture;
    }
}

void QXRenderChunk::request(Slot slot, const std::string& url, int priority)
{
    if (mDisposed)
        return;
    QXAssets* assets = QXAssets::instance;
    // Asked again for the texture it already waits for (an entity's
    // textures set once more before they have arrived): the request stands.
    if ((mWaiting & bit(slot)) && !url.empty() && url == mRequested[slot] && assets && !assets->getTexture(url))
        return;
    // The old texture is not kept while the new one loads: the slot is empty until the arrival. An
    // empty url stops after this clearing.
    slotRef(slot).reset();
    // Must run before the new url is stored, because withdraw reads the old one from mRequested.
    withdraw(slot);
    mRequested[slot] = url;
    if (!assets || url.empty())
        return;
    if (auto* known = dynamic_cast<QXTexture*>(assets->getTexture(url))) {
        slotRef(slot).reset(known);
        return;
    }
    // Marked first: a file the queue already holds arrives inside the call.
    mWaiting |= bit(slot);
    assets->loadTexture(url, "", handler(slot), priority);
}

void QXRenderChunk::withdraw(Slot slot)
{
    if (!(mWaiting & bit(slot)))
        return;
    // Only this slot's bit goes: with MAIN and LIGHT waiting the mask is 9, and withdrawing LIGHT
    // (bit 8) leaves 1.
    mWaiting &= static_cast<uint8_t>(~bit(slot));
    if (QXAssets* assets = QXAssets::instance)
        assets->removeLoad(mRequested[slot], handler(slot));
}

const std::string& QXRenderChunk::pendingTextureUrl() const
{
    // Static because the method returns a reference, which must outlive the call.
    static const std::string none;
    return (mWaiting & bit(MAIN)) ? mRequested[MAIN] : none;
}

// The arrival is looked up by the url the slot asked for last: a slot ends
// with the texture last chosen for it, whatever order the files arrive in.
void QXRenderChunk::arrived(Slot slot)
{
    if (mDisposed)
        return;
    mWaiting &= static_cast<uint8_t>(~bit(slot));
    QXAssets* assets = QXAssets::instance;
    // If no texture is found under the url, the slot keeps what it has and simply stops waiting.
    if (auto* loaded = assets ? dynamic_cast<QXTexture*>(assets->getTexture(mRequested[slot])) : nullptr)
        slotRef(slot).reset(loaded);
}

void QXRenderChunk::setTexture(const std::string& url, int priority)
{
    request(MAIN, url, priority);
}

void QXRenderChunk::setNormalTexture(const std::string& url, int priority)
{
    request(NORMAL, url, priority);
}

void QXRenderChunk::setSpecularTexture(const std::string& url, int priority)
{
    request(SPECULAR, url, priority);
}

void QXRenderChunk::setLightTexture(const std::string& url, int priority)
{
    request(LIGHT, url, priority);
}

void QXRenderChunk::onTextureLoaded(void*)
{
    arrived(MAIN);
}

void QXRenderChunk::onNormalTextureLoaded(void*)
{
    arrived(NORMAL);
}

void QXRenderChunk::onSpecularTextureLoaded(void*)
{
    arrived(SPECULAR);
}

void QXRenderChunk::onLightTextureLoaded(void*)
{
    arrived(LIGHT);
}

QXVertexBuffer* QXRenderChunk::getVertexBuffer()
{
    if (mVertexBuffer || vertexStream.size() < 4 || !QXContext::instance)
        return mVertexBuffer.get();
    // A remainder is dropped: ten floats make two vertices and the last two floats are not
    // uploaded. Later changes to vertexStream reach the GPU only after releaseGPU, since an
    // existing buffer is returned as it is.
    const int vertices = static_cast<int>(vertexStream.size() / 4);
    mVertexBuffer.reset(QXContext::instance->createVertexBuffer(vertices, 4));
    if (mVertexBuffer)
        mVertexBuffer->upload(vertexStream.data(), 0, vertices);
    return mVertexBuffer.get();
}

bool QXRenderChunk::uploadGPU()
{
    return getVertexBuffer() != nullptr;
}

void QXRenderChunk::releaseGPU()
{
    mVertexBuffer.reset();
}

void QXRenderChunk::dispose()
{
    // The destructor calls dispose again after an explicit one; the flag keeps the withdrawals and
    // texture releases to the first call.
    if (!mDisposed) {
        mDisposed = true;
        // Withdrawn so the asset queue keeps no listener of a chunk that is
        // gone.
        for (int slot = MAIN; slot < SLOT_COUNT; ++slot)
            withdraw(static_cast<Slot>(slot));
        for (int slot = MAIN; slot < SLOT_COUNT; ++slot)
            slotRef(static_cast<Slot>(slot)).reset();
    }
    releaseGPU();
    QXFreeGPUManager::forget(this);
    QXObject::dispose();
}
