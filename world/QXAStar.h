#pragma once

#include <cstdint>
#include <vector>

#include "core/QXFunction.h"
#include "core/QXSubscribers.h"
#include "world/QXAStarTile.h"

class QXByteArray;
class QXPointVector;

// The cell grid of a map: per-cell attributes, the cell records of the
// ".map" file, and A* path finding between world points over the eight
// neighbours of a cell.
class QXAStar {
public:
    // Bounds on what a file or a script may ask for. A cell is about 80
    // bytes (more once a search has listed its neighbours), so 2^21 cells
    // keep the grid of a 2 MB map file near 170 MB.
    static constexpr int32_t kMaxCells = 1 << 21;
    static constexpr int32_t kMaxSide = 1 << 16;
    // Cells one call's smoothing may line-test: past them the rest of the
    // route is given cell by cell (a few ms of the main thread at most).
    static constexpr int64_t kMaxSmoothCells = 1 << 20;

    // Told the address of every grid whose destruction begins (a script may
    // still hold it).
    using DestroyObservers = QXSubscribers<QXAStar*>;
    static DestroyObservers& destroyObservers();

    QXAStar() = default;
    ~QXAStar();
    QXAStar(const QXAStar&) = delete;
    QXAStar& operator=(const QXAStar&) = delete;

    // Columns or rows for a map side and a cell side: ceil in single
    // precision, 0 for a cell side of 0, -1 when past kMaxSide.
    static int32_t cellsFor(uint32_t mapSide, uint32_t cellSide);

    // A grid of zeroed cells; false (and an empty grid) when the sizes pass
    // the bounds.
    bool initEmpty(uint32_t mapWidth, uint32_t mapHeight, uint16_t sizeX, uint16_t sizeY);
    // The grid part of a ".map" file from the array's position: cell sizes,
    // then one record per cell. False on short or oversized data; the grid
    // is then left empty.
    bool read(QXByteArray& bytes, uint32_t mapWidth, uint32_t mapHeight);
    // The grid part of a ".map" file; false when a write fails. dropped
    // receives the number of cells whose pictures the tile byte does not
    // announce (they are not stored).
    bool write(QXByteArray& bytes, int* dropped = nullptr) const;

    QXAStarTile* getCell(int col, int row);
    // The cell under a world point, or null outside the grid.
    QXAStarTile* cellAt(float x, float y);

    uint16_t getTileSizeX() const { return tileSizeX; }
    uint16_t getTileSizeY() const { return tileSizeY; }
    int32_t getTileXNum() const { return tileXNum; }
    int32_t getTileYNum() const { return tileYNum; }

    int getBlock(int col, int row);
    void setBlock(int col, int row, int value);
    bool isWalkable(float x, float y);
    void setWalkable(float x, float y, bool walkable);
    bool isTranslucent(float x, float y) { return flag(x, y, QXAStarTile::TRANSLUCENT); }
    void setTranslucent(float x, float y, bool on) { setFlag(x, y, QXAStarTile::TRANSLUCENT, on); }
    bool isSafeArea(float x, float y) { return flag(x, y, QXAStarTile::SAFE_AREA); }
    void setSafeArea(float x, float y, bool on) { setFlag(x, y, QXAStarTile::SAFE_AREA, on); }
    bool isFlightArea(float x, float y) { return flag(x, y, QXAStarTile::FLIGHT_AREA); }
    void setFlightArea(float x, float y, bool on) { setFlag(x, y, QXAStarTile::FLIGHT_AREA, on); }
    int getWeatherID(float x, float y);
    void setWeatherID(float x, float y, int id);
    int getTile(float x, float y);
    void setTile(float x, float y, int value);
    int getPicFile(float x, float y);
    void setPicFile(float x, float y, int value);
    int getPicID(float x, float y);
    void setPicID(float x, float y, int value);
    int getPicAnim(float x, float y);
    void setPicAnim(float x, float y, int value);
    int getOccFile(float x, float y);
    void setOccFile(float x, float y, int value);
    int getOccID(float x, float y);
    void setOccID(float x, float y, int value);
    int getOccAnim(float x, float y);
    void setOccAnim(float x, float y, int value);

    // The route from one world point to another as world points, or null.
    // Without a result vector the shared one is filled. The callback, when
    // it holds a function, is called with the result (or null).
    QXPointVector* findPath(float fromX, float fromY, float toX, float toY, int radius = 3, bool smooth = false,
                            const QXFunction& callback = QXFunction(), QXPointVector* result = nullptr);
    // The vector filled by searches that pass none.
    static QXPointVector& sharedResult();

    // Whether a straight line between two cells crosses only passable cells.
    // Adds the cells it looked at to *cells when given.
    bool lineTest(int c0, int r0, int c1, int r1, int64_t* cells = nullptr);
    // The free cell nearest the start within radius rings of the target.
    QXAStarTile* ringSearch(int tc, int tr, int radius, int sc, int sr);
    // Cells expanded by the last search (for measurements).
    int getExpanded() const { return mExpanded; }

    uint16_t tileSizeX = 0;
    uint16_t tileSizeY = 0;
    int32_t tileXNum = 0;
    int32_t tileYNum = 0;
    int32_t searchSerial = 0;
    std::vector<QXAStarTile> tiles;
    std::vector<QXAStarTile*> openList;

private:
    bool flag(float x, float y, uint8_t bit);
    void setFlag(float x, float y, uint8_t bit, bool on);
    // Cached neighbour lists of a cell and its eight neighbours are dropped.
    void dropNeighbours(QXAStarTile* cell);
    // Sets the tile byte; a change of passability drops cached lists.
    void storeTile(QXAStarTile* cell, uint8_t value);
    bool passable(int col, int row);
    void buildNeighbours(QXAStarTile* cell);
    int estimateOf(const QXAStarTile* cell, const QXAStarTile* goal) const;
    bool search(QXAStarTile* start, QXAStarTile* goal);
    void siftUp(int32_t slot);
    QXAStarTile* popMin();
    void addCentre(QXPointVector& out, const QXAStarTile* cell) const;

    int mExpanded = 0;
};
