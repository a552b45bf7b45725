#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/QXColor.h"
#include "core/QXObject.h"
#include "core/QXWeakRef.h"
#include "world/QXLampCells.h"

class QXDisplayContainer;
class QXDisplayObject;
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
    // The grids alone do not bound what a terrain holds: every chunk also
    // keeps its own geometry ((tile + 1)^2 vertices of 17 floats, 6 x tile^2
    // indices and a (tile + 1)^2 alpha picture), so a grid within
    // kMaxGridVertices could still ask for 2 GB. The grids and the chunks'
    // geometry together stay within this many bytes (see bytesFor).
    static constexpr int64_t kMaxBytes = 256LL << 20;
    // The bytes the grids and the chunks of a terrain of these sizes hold
    // once every chunk is built; sizes of 0 or less give 0.
    static int64_t bytesFor(int col, int row, int tile);

    QXTerrain();
    ~QXTerrain() override;

    // A terrain let go of while the engine may be inside it (one of its
    // chunks' OBJ_INITED listeners, a brush's texture arriving) is dead at
    // once: it leaves the cache, and its chunks, waters and flowers leave
    // their layers; they are freed with it at the next flush.
    void detachForDelete() override;
    // Its waters and flowers may go on their own (they leave the lists);
    // its chunks only go with it: the grid needs every one of them.
    bool releaseHeld(QXObject* held) override;

    // False (nothing changed) for sizes of 0 or less, tile above kMaxTile, a
    // grid above kMaxGridVertices, more than kMaxChunks chunks, more than
    // kMaxBytes in all, or an extent (col x tile x tileSize, and the same by
    // row) beyond the int range; the last three also print one
    // "TERRAIN_ERROR" line. An export size above the larger side is taken as
    // that side (one block holds the terrain).
    bool initWithSize(int col, int row, int tile, int tileSize, int exportSize, bool reset);
    // Builds chunk geometry and places the chunk.
    void addChunk(QXTerrainChunk* chunk);
    // Requests every block file of the terrain from folder and binds each
    // as it arrives. What the asset queue hands a completion is whatever it
    // built from the url (raw bytes while RES_PUSH is on): each request looks
    // its block up in the queue's table of block objects by its own url.
    void loadBlocks(const std::string& folder);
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

    // Lists a water or flower shape (the terrain becomes its holder) and
    // shows it in the terrain's water or flower layer, or in layer when one
    // is given. A shape already dead is not listed.
    void addWater(QXWater* water, QXDisplayContainer* layer = nullptr);
    void addFlower(QXFlower* flower, QXDisplayContainer* layer = nullptr);
    // Takes a water or flower out of its layer and the list, and frees it
    // (at the next flush when the engine may still be inside it).
    void removeWater(QXWater* water);
    void removeFlower(QXFlower* flower);

    // The terrain cache, by scene url.
    static void cacheTerrain(const std::string& url, QXTerrain* terrain);
    static QXTerrain* cachedTerrain(const std::string& url);
    // The scene urls of the cached terrains, in url order.
    static std::vector<std::string> cachedUrls();
    // Forgets the blocks of url's folder in the asset queue and frees the
    // terrain; the block objects still queued leave the step loader first.
    // From inside one of the terrain's own load steps or listeners the
    // terrain is dead at once and its memory goes at the next flush.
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
    QXLampCells mLampCells;
    int mUVTile = 4;

private:
    // One block file the terrain waits for. Its completion looks the block
    // up in the asset queue's table under its own url, whatever the queue
    // hands over.
    class BlockRequest : public QXWeakTarget {
    public:
        BlockRequest(QXTerrain* terrain, std::string url) : mTerrain(terrain), mUrl(std::move(url)) {}
        ~BlockRequest();
        void onLoaded(void* arrived);
        const std::string& url() const { return mUrl; }

    private:
        QXWeakRef<QXTerrain> mTerrain;
        std::string mUrl;
    };
    // Binds the block the queue holds for url, when it still has chunks to
    // read and is not bound here already.
    void bindBlock(const std::string& url);
    void dropRequests();

    void freeChunks();
    // Out of its layer, then freed through the lifetime door.
    static void freeShape(QXDisplayObject* shape);
    // Takes every chunk, water and flower out of the layer showing it.
    void leaveLayers();
    void forgetCacheEntries();

    int mCol = 0;
    int mRow = 0;
    int mTile = 0;
    int mTileSize = 0;
    int mExportSize = 0;
    float mOriginX = 0.0f;
    float mOriginY = 0.0f;
    std::string mBlockFolder;
    std::vector<std::unique_ptr<BlockRequest>> mRequests;
    QXWeakRef<QXDisplayContainer> mTerrainLayer;
    QXWeakRef<QXDisplayContainer> mWaterLayer;
    QXWeakRef<QXDisplayContainer> mFlowerLayer;
    QXWeakRef<QXScene> mScene;

    static std::map<std::string, QXTerrain*>& cache();
};
