#include "world/QXShapeImage.h"

#include "assets/QXAssets.h"
#include "render/QXTexture.h"

QX_DEFINE_TYPE(QXShapeImage, QXShape3D)

QXShapeImage::QXShapeImage()
{
    mFloatsPerVertex = 9;
}

QXShapeImage::~QXShapeImage()
{
    cancelLoad();
    dropTexture();
}

void QXShapeImage::dispose()
{
    cancelLoad();
    dropTexture();
    QXShape3D::dispose();
}

void QXShapeImage::dropTexture()
{
    if (mTexture)
        mTexture->release();
    mTexture = nullptr;
}

void QXShapeImage::cancelLoad()
{
    if (!mPendingUrl.empty() && QXAssets::instance)
        QXAssets::instance->removeLoad(mPendingUrl, QXFunction::fromMethod(this, &QXShapeImage::onTextureLoaded));
    mPendingUrl.clear();
}

void QXShapeImage::setTexture(const std::string& url)
{
    mTextureUrl = url;
    if (url.empty() || url.back() == '/')
        return;
    cancelLoad();
    dropTexture();
    QXAssets* assets = QXAssets::instance;
    if (!assets)
        return;
    if (assets->getTexture(url)) {
        takeTexture(url);
        return;
    }
    mPendingUrl = url;
    assets->loadTexture(url, std::string(), QXFunction::fromMethod(this, &QXShapeImage::onTextureLoaded));
}

void QXShapeImage::onTextureLoaded(void*)
{
    // The url asked for, whatever the url has become since: an empty url
    // set meanwhile changes nothing but the url.
    const std::string url = mPendingUrl;
    mPendingUrl.clear();
    takeTexture(url);
}

void QXShapeImage::takeTexture(const std::string& url)
{
    // The queue hands its listeners what it built from the url's extension
    // (a document for "*.xml", a config file for "*.txt"): only a texture
    // the queue holds for the url is taken.
    QXAssets* assets = QXAssets::instance;
    auto* texture = assets && !url.empty() ? dynamic_cast<QXTexture*>(assets->getTexture(url)) : nullptr;
    if (!texture || texture == mTexture)
        return;
    dropTexture();
    mTexture = texture;
    mTexture->retain();
}

void QXShapeImage::drawImage(const QXVector3& q1, const QXVector3& q2, const QXVector3& q3, const QXVector3& q4)
{
    if (mVertexCount >= kImageVertexLimit || !reserve(4, 6))
        return;
    const QXVector3* corners[4] = {&q1, &q2, &q3, &q4};
    const float uv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    const uint32_t base = mVertexCount;
    for (uint32_t k = 0; k < 4; ++k) {
        float* v = writeVertex(base + k, corners[k]->x, corners[k]->y, corners[k]->z, mPenColor);
        v[7] = uv[k][0];
        v[8] = uv[k][1];
    }
    const uint32_t order[6] = {0, 1, 2, 2, 1, 3};
    for (uint32_t k = 0; k < 6; ++k)
        writeIndex(mIndexCount + k, base + order[k]);
    commit(4, 6);
}
