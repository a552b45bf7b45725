#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/QXColor.h"
#include "core/QXObject.h"
#include "core/QXWeakRef.h"

class QXDisplayContainer;
class QXFlower;
class QXScene;
class QXTerrainChunk;
class QXWater;

// The ground of a scene: col x row square chunks of tile x tile cells, each
// cell tileSize units wide, described by per-vertex grids over the whole
// terrain and by the texture list its chunks, waters and flowers share. The
// terrain is not drawn itself; its chunks, waters and flowers are, in the
// layers the owning scene hands it (setLayers).
//
// Coordinates of the grids, the height queries and the chunk, water and
// flower geometry are terrain-local; the scene's offset (setOrigin) enters
// only the world matrices of what is placed and the ray tests.
class QXTerrain : public QXObject {
    QX_DECLARE_TYPE(QXTerrain)
public:
    static constexpr int MAX_TEXTURE_CNT = 4;
    // Chunk vertices are addressed by 16-bit indices: (tile + 1)^2 must stay
    // below 65536, so tile is capped.
    static constexpr int kMaxTile = 254;
    // Bound on the grid so that a script or a scene file cannot ask for
    // gigabytes (4097 x 4097 vertices).
    static constexpr int64_t kMaxGridVertices = 4097LL * 4097LL;
    // Block files name a chunk by a 16-bit index: a terrain of more chunks
    // could be edited but never read back.
    static constexpr int kMaxChunks = 32768;

    QXTerrain();
    ~QXTerrain() override;

    // False (nothing changed) for sizes of 0 or less, tile above kMaxTile, a
    // grid above kMaxGridVertices, more than kMaxChunks chunks, or an extent
    // (col x tile x tileSize, and the same by row) beyond the int range; the
    // last two also print one "TERRAIN_ERROR" line.
    bool initWithSize(int col, int row, int tile, int tileSize, int exportSize, bool reset);
    // Builds chunk geometry and places the chunk.
    void addChunk(QXTerrainChunk* chunk);
    // Requests every block file of the terrain from folder.
    void loadBlocks(const std::string& folder);
    void onBlockLoaded(void* block);
    // Block file names in request order (block row, then column).
    std::vector<std::string> blockNames() const;

    QXTerrainChunk* getTerrainChunk(int column, int row) const;
    QXTerrainChunk* getChunk(int index) const;
    int getTextureIndex(const std::string& url) const;
    // The index of url, appended when missing.
    int useTexture(const std::string& url);

    // Terrain-local; 0 outside the grid. Interpolates on the two triangles a
    // cell is drawn with, so it is continuous across the diagonal.
    float getHeightVal(float x, float y, bool ground = true) const;
    void genHeightVal();

    int getCol() const { return mCol; }
    int getRow() const { return mRow; }
    int getTile() const { return mTile; }
    int getTileSize() const { return mTileSize; }
    int getExportSize() const { return mExportSize; }
    // Vertices per grid row and grid rows.
    int gridWidth() const { return mCol * mTile + 1; }
    int gridHeight() const { return mRow * mTile + 1; }
    int chunkCount() const { return mCol * mRow; }

    // Where the scene places the terrain's origin.
    void setOrigin(float x, float y);
    float originX() const { return mOriginX; }
    float originY() const { return mOriginY; }
    // The containers chunks, waters and flowers go into (not owned; any may
    // be null: chunks and flowers then stay unplaced, waters too).
    void setLayers(QXDisplayContainer* terrainLayer, QXDisplayContainer* waterLayer, QXDisplayContainer* flowerLayer);
    QXDisplayContainer* waterLayer() const { return mWaterLayer.get(); }
    QXDisplayContainer* flowerLayer() const { return mFlowerLayer.get(); }
    // The scene the terrain is placed in (not owned): the chunk reader asks
    // it to bake lamp light into what it builds. Null while unplaced.
    void setScene(QXScene* scene);
    QXScene* getScene() const { return mScene.get(); }

    // Lists a water or flower shape and shows it in the terrain's water or
    // flower layer, or in layer when one is given.
    void addWater(QXWater* water, QXDisplayContainer* layer = nullptr);
    void addFlower(QXFlower* flower, QXDisplayContainer* layer = nullptr);
    // Takes a water or flower out of its layer and the list, and deletes it.
    void removeWater(QXWater* water);
    void removeFlower(QXFlower* flower);

    // The terrain cache, by scene url.
    static void cacheTerrain(const std::string& url, QXTerrain* terrain);
    static QXTerrain* cachedTerrain(const std::string& url);
    // The scene urls of the cached terrains, in url order.
    static std::vector<std::string> cachedUrls();
    // Forgets the blocks of url's folder in the asset queue and deletes the
    // terrain; the block objects still queued leave the step loader first.
    static void releaseTerrain(const std::string& url);
    // Whether blockUrl is one of the block files this terrain requested.
    bool isWaiting(const std::string& blockUrl) const;
    // The cached terrain that requested blockUrl, or null.
    static QXTerrain* findWaiting(const std::string& blockUrl);

    std::vector<float> mHeightVals;
    std::vector<float> mGroundVals;
    std::vector<QXColor> mLampLights;
    std::vector<uint32_t> mColorVals;
    std::vector<uint32_t> mAlphaData;
    std::vector<QXTerrainChunk*> mChunks;
    std::vector<std::string> mTextures;
    std::vector<QXWater*> mWaters;
    std::vector<QXFlower*> mFlowers;
    std::vector<QXColor*> mLampCells;
    int mUVTile = 4;

private:
    void freeChunks();
    void removeShape(QXObject* shape);

    int mCol = 0;
    int mRow = 0;
    int mTile = 0;
    int mTileSize = 0;
    int mExportSize = 0;
    float mOriginX = 0.0f;
    float mOriginY = 0.0f;
    std::string mBlockFolder;
    QXWeakRef<QXDisplayContainer> mTerrainLayer;
    QXWeakRef<QXDisplayContainer> mWaterLayer;
    QXWeakRef<QXDisplayContainer> mFlowerLayer;
    QXWeakRef<QXScene> mScene;

    static std::map<std::string, QXTerrain*>& cache();
};
