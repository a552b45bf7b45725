#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/QXAxisBox.h"
#include "render/QXBitmapData.h"
#include "world/QXShape3D.h"

class QXTerrain;
class QXTexture;
struct QXVector4;

// One square patch of a terrain: (tile + 1)^2 vertices of 17 floats copied
// out of the terrain's grids, up to four tiled texture layers blended by an
// alpha map, and a fixed three-level quadtree of boxes for ray tests.
class QXTerrainChunk : public QXShape3D {
    QX_DECLARE_TYPE(QXTerrainChunk)
public:
    static constexpr int kFloats = 17;
    static constexpr int kNodes = 84;
    static constexpr int kFirstLeaf = 20;

    // One texture layer; holds one reference on its texture.
    class Texture : public QXObject {
    public:
        Texture() = default;
        ~Texture() override;
        void setTexture(QXTexture* texture);
        QXTexture* getTexture() const { return texture; }
        // Asks the asset queue for url (the layer stays empty until it comes).
        void load(const std::string& url);
        void onLoaded(void* arg);
        void cancel();

        QXTexture* texture = nullptr;

    private:
        std::string mPendingUrl;
    };

    QXTerrainChunk();
    ~QXTerrainChunk() override;

    void buildGeometry(int tile, int tileSize, QXTerrain* terrain, int index);
    void updateGeometry(QXTerrain* terrain, int index);
    void buildTextures(QXTerrain* terrain, int index);
    void setTexture(const std::string& url, uint32_t layer);
    int getTextureSize() const { return static_cast<int>(mTextureFiles.size()); }
    // Null outside the list.
    const std::string* getTextureFile(int i) const;

    // Lets go of the layers and the parent; the geometry stays.
    void dispose() override;
    void render(QXRenderStateStack* stack) override;
    // The nearest hit over every triangle the ray meets; result.x is its t.
    bool intersectRay(const QXRay& ray, QXVector4* result) override;

    // The program of a draw with n layers (1 to 5) and the given switches.
    static int programId(int layers, bool fog, bool lamp, bool heightFog, bool shadow);

    int getIndex() const { return mIndex; }
    int getTile() const { return mTile; }
    QXTerrain* getTerrain() const { return mTerrain.get(); }
    void setPlacement(QXTerrain* terrain, int index);
    std::vector<Texture*>& layers() { return mLayers; }
    // The pixel record layer 0 is made from (the texture reads it when it
    // uploads, so it lives with the chunk).
    const QXBitmapData& alphaMap() const { return mAlphaMap; }
    const std::vector<QXAxisBox>& groundNodes() const { return mGroundNodes; }

    std::vector<std::string> mTextureFiles;
    static bool sIntersectHeight;

private:
    void fillVertex(QXTerrain* terrain, uint32_t i, bool withPlace);
    void addNodePoint(std::vector<QXAxisBox>& set, int column, int row, const QXVector3& p, int half, int first);
    // The nearest triangle hit so far: its distance along the ray (0 before
    // any hit) and where on the triangle it lies.
    struct Pick {
        float t = 0.0f;
        float u = 0.0f;
        float v = 0.0f;
    };
    bool testGroup(std::vector<QXAxisBox>& set, int first, const QXVector3& o, const QXVector3& d, Pick& nearest);
    bool testLeaf(int leaf, const QXVector3& o, const QXVector3& d, Pick& nearest);
    bool testCells(int c0, int c1, int r0, int r1, const QXVector3& o, const QXVector3& d, Pick& nearest);
    void resizeLayers(std::size_t n);
    void dropAlphaTexture();

    QXBitmapData mAlphaMap;
    QXTexture* mLayerZero = nullptr;
    std::vector<Texture*> mLayers;
    int mTile = 0;
    int mTileSize = 0;
    int mIndex = 0;
    QXWeakRef<QXTerrain> mTerrain;
    std::vector<QXAxisBox> mGroundNodes;
    std::vector<QXAxisBox> mHeightNodes;
};
