#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/world/AOIMap.h"
#include "server/world/AOIScene.h"

class ObjIDManager;
class PacketSink;

// The maps and scenes of one server run. Indices are places in their lists;
// nothing is removed before the run ends.
class AOI {
public:
    // Longest path or map name the map functions accept.
    static constexpr size_t kMaxPath = 127;
    // What one _NewMap may make for the scenes of the map it makes again:
    // about what one _AddScene of the largest map makes, so a call's work
    // stays bounded however many scenes the map has.
    static constexpr int64_t kMaxRegridZones = AOIMap::kMaxZones;
    static constexpr int64_t kMaxRegridCells = 4 * AOIMap::kMaxCells;

    // What the maps and scenes of one run may hold together (cells, zones,
    // occupancy grids, object lists as made): nothing is removed before the
    // run ends, so a game making a scene per dungeon run would otherwise
    // grow until memory runs out. About 25 scenes of the largest map, or
    // 450 of 512 x 512 cells.
    static constexpr int64_t kMaxSessionBytes = int64_t(1) << 30;

    AOI(ObjIDManager& ids, PacketSink& sink, FILE* err, int64_t sessionBytes = kMaxSessionBytes);
    ~AOI();
    AOI(const AOI&) = delete;
    AOI& operator=(const AOI&) = delete;

    // The index of the map of that name, or of the file read from that path;
    // -1 (with a line on the error stream) when it cannot be read.
    int loadMap(const std::string& path, bool flagsOnly);
    // -1 for sizes out of bounds, a map whose scenes hold objects, a map
    // and scenes that would take the run past its session bytes, scenes
    // whose new grids would pass the bounds above (or a scene's zone bound),
    // or a grid that cannot be allocated or given zone ids; the maps and
    // scenes are then as they were.
    int newMap(const std::string& name, int32_t cols, int32_t rows);
    bool saveMap(int index, const std::string& path);
    // The new scene's index; -1 for an invalid map index, when its zones
    // would need more ids than are free, when it would take the run past
    // its session bytes, or when its grids cannot be allocated (with a line
    // on the error stream). loadMap refuses a map past the session bytes
    // the same way.
    int addScene(int mapIndex, bool silent, bool singleZone);

    // Whether the map functions may open the path (at most kMaxPath bytes,
    // a MapFileName); otherwise false with an "Open <path> fail" line.
    static bool acceptsPath(const std::string& path, FILE* err);

    AOIMap* map(int index) const;
    AOIScene* scene(int index) const;
    int sceneCount() const { return static_cast<int>(mScenes.size()); }
    // What the maps and scenes hold now, counted as kMaxSessionBytes is.
    int64_t heldBytes() const { return mHeldBytes; }

private:
    // The line for a grid of `size` entries that could not be allocated.
    void reportNoMemory(int64_t size) const;
    static int64_t mapBytes(int64_t cells, size_t presetObjects);
    // Whether `more` bytes (a change of what is held, negative when it
    // shrinks) keep the run within its session bytes; otherwise a
    // "<what> refused" line.
    bool admits(const std::string& what, int64_t more) const;

    ObjIDManager& mIds;
    PacketSink& mSink;
    FILE* mErr;
    std::vector<std::unique_ptr<AOIMap>> mMaps;
    std::vector<std::unique_ptr<AOIScene>> mScenes;
    std::map<std::string, int> mMapIndexByName;
    const int64_t mSessionBytes;
    int64_t mHeldBytes = 0;
};
