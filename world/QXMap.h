#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/QXWeakRef.h"
#include "display/QXDisplayContainer.h"
#include "world/QXAStar.h"

class QXByteArray;
class QXImage;
class QXMapQueue;
class QXMapUnit;

// The 2D tile map of a scene: sizes, the cell grid with its attributes and
// tile picture references, the two picture layers and a minimap picture.
// Read from and written to ".map" files, or made empty.
class QXMap : public QXDisplayContainer {
    QX_DECLARE_TYPE(QXMap)
public:
    // Folder prefixes of ground and occlusion pictures, the numbering style
    // of their files, and the container that receives occlusion pictures.
    static std::string sTilePicPath;
    static std::string sOccPicPath;
    static bool sFillZero;
    // The display layers' own reference, so the effect layer knows when it
    // is the role container.
    static QXWeakRef<QXDisplayContainer>& sRoleCont;
    // Picture units initMapQueue may make, both layers together: one for
    // each cell with a picture of a layer, about 560 bytes each, so a map
    // file of a few MB would ask for GBs.
    static constexpr int64_t kMaxMapUnits = int64_t{1} << 19;

    QXMap() = default;
    ~QXMap() override;

    // Disposes the picture layers and the minimap, then the container.
    void dispose() override;
    // Draws as a container, never inside its own draw (a listener of a
    // child drawing the map into a render texture): the inner draw is
    // skipped.
    void render(QXRenderStateStack* stack) override;

    // Reads a ".map" file from the start of bytes, then empties the array.
    // False, with no grid, when the data is short or its sizes are out of
    // bounds.
    bool init(QXByteArray& bytes, const std::string& url);
    // A grid of empty cells; the tile sizes and the tile columns and rows
    // are the grid's. False when the sizes are out of bounds or the map
    // already has a grid.
    bool initWithEmpty(float mapWidth, float mapHeight, float tileSizeX, float tileSizeY);
    // Writes the map as a ".map" file from the array's position; false when
    // there is no grid or a write fails. Pictures that the tile byte does not
    // announce cannot be stored; a line says how many cells lose them.
    bool writeByteArray(QXByteArray& bytes);

    const std::string& getResUrl() const { return resUrl; }
    uint32_t getMapWidth() const { return static_cast<uint32_t>(mapWidth); }
    uint32_t getMapHeight() const { return static_cast<uint32_t>(mapHeight); }
    uint32_t getTileWidth() const { return static_cast<uint32_t>(tileWidth); }
    uint32_t getTileHeight() const { return static_cast<uint32_t>(tileHeight); }
    uint32_t getTileCol() const { return static_cast<uint32_t>(tileCol); }
    uint32_t getTileRow() const { return static_cast<uint32_t>(tileRow); }
    // Null while the map has no grid. The path finder is one object for
    // the map's whole life: reading the map again refills it.
    QXAStar* getAStar() const { return mHasGrid ? aStar.get() : nullptr; }
    // The weather id (0 to 15) of the cell under a world point; -1 outside
    // the grid or without one.
    int getWeatherID(float x, float y) const { return mHasGrid ? aStar->getWeatherID(x, y) : -1; }
    uint32_t getBGWidth() const { return static_cast<uint32_t>(bgWidth); }
    uint32_t getBGHeight() const { return static_cast<uint32_t>(bgHeight); }
    QXImage* getMinimap() const { return minimap.get(); }
    QXMapQueue* getPicLayer() const { return picLayer.get(); }
    QXMapQueue* getOccLayer() const { return occLayer.get(); }

    // The two picture layers, the ground one below; once.
    void initMapQueue(int priority = 0);
    // A hidden placeholder picture under both layers; once.
    void initMinimap(const std::string& url, int priority = 0);
    // x, y: the map's offset on the stage; scale: its scale.
    void updateQueue(float x, float y, float scale = 1.0f);
    // The unit of a layer at a cell, or null (missing layer, cell outside).
    QXMapUnit* getMapUnit(int col, int row, bool isPicture = false);
    // Stores unit at a cell of a layer. disposeOld: a unit it replaces is
    // taken off the load stack, its request cancelled, and it is disposed.
    void setMapUnit(int col, int row, QXMapUnit* unit, bool isPicture = false, bool disposeOld = false,
                    bool refresh = false);

    // The display name of a map read from url: its file name without the
    // extension, cut before the first "_".
    static std::string nameFromUrl(const std::string& url);

    std::string resUrl;
    int32_t mapWidth = 0;
    int32_t mapHeight = 0;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t tileCol = 0;
    int32_t tileRow = 0;
    std::unique_ptr<QXAStar> aStar;
    int32_t bgWidth = 0;
    int32_t bgHeight = 0;
    // Owned by the map, held weakly: a script that deletes one (it is a
    // child of the map like any other) leaves the map nothing to free twice.
    QXWeakRef<QXMapQueue> occLayer;
    QXWeakRef<QXMapQueue> picLayer;
    QXWeakRef<QXImage> minimap;

private:
    void dropLayers();
    // The path finder, made on first use.
    QXAStar& pathFinder();

    bool mHasGrid = false;
    bool mDrawing = false;
};
