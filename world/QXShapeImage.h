#pragma once

#include <string>

#include "world/QXShape3D.h"

class QXTexture;

// Textured quads with one texture (the white texture while it has none).
class QXShapeImage : public QXShape3D {
    QX_DECLARE_TYPE(QXShapeImage)
public:
    // drawImage adds nothing once the shape holds this many vertices.
    static constexpr uint32_t kImageVertexLimit = 60000;

    QXShapeImage();
    ~QXShapeImage() override;

    // Lets go of the texture; the buffers go as with every shape.
    void dispose() override;
    virtual void drawImage(const QXVector3& q1, const QXVector3& q2, const QXVector3& q3, const QXVector3& q4);

    // An empty url or one ending in "/" is stored and changes nothing else.
    void setTexture(const std::string& url);
    const std::string& getTextureUrl() const { return mTextureUrl; }
    QXTexture* getTexture() const { return mTexture; }
    // Handler of the asset queue (arg: the texture).
    void onTextureLoaded(void* arg);
    // Takes the texture the assets hold for url, if any.
    void takeTexture(const std::string& url);

private:
    void dropTexture();
    void cancelLoad();

    std::string mTextureUrl;
    std::string mPendingUrl;
    QXTexture* mTexture = nullptr;
};
