#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/QXObject.h"
#include "core/QXWeakRef.h"

class QXByteArray;
class QXFileWriter;
class QXTerrain;

// One ".terrain" block file: exportSize x exportSize chunks of a terrain,
// each with its texture list, its slice of the terrain's grids, its waters
// and its flowers. Made by the asset queue for every loaded block; once a
// terrain binds it, each load step reads one chunk into that terrain.
//
// The bytes come from outside: every record of the block is checked against
// the terrain's sizes and texture list before the first chunk is read, and a
// block that does not fit is refused whole (nothing is read from it).
class QXTerrainObj : public QXObject {
    QX_DECLARE_TYPE(QXTerrainObj)
public:
    static constexpr uint16_t kFormatWithLamps = 257;
    // What the waters and flower shapes of one block may cost, all chunks
    // together, reckoned from their records before any is made: a water or
    // shape is an object with vertex arrays (kWaterBytes, kShapeBytes), and
    // each cell of a water or flower of a shape a quad (kQuadBytes). A block
    // past it is refused whole.
    static constexpr uint64_t kMaxShapeBytes = uint64_t{2} << 20;
    static constexpr uint64_t kWaterBytes = 5120;
    static constexpr uint64_t kShapeBytes = 1024;
    static constexpr uint64_t kQuadBytes = 256;

    QXTerrainObj() = default;
    ~QXTerrainObj() override;

    // Header and file name ("<row>_<col>.terrain"); false refuses the file.
    // Queues the object as a load step.
    bool init(const std::shared_ptr<QXByteArray>& bytes, const std::string& url);
    // Whether every chunk record of the block fits terrain.
    bool checkRecords(const QXTerrain& terrain) const;
    // Binds the block to terrain; false (and the block is dropped unread)
    // when its records do not fit.
    bool bindTerrain(QXTerrain* terrain);
    // Reads one chunk into the bound terrain. Building the chunk calls its
    // listeners, which may release the terrain and this block: the block
    // keeps itself (a count the asset queue respects) until the step ends,
    // and reads nothing more into a terrain that went.
    bool loadStep() override;
    bool isLoaded() override { return mLoaded; }
    bool isRefused() const { return mRefused; }
    QXTerrain* boundTerrain() const { return mTerrain.get(); }
    int getChunkCount() const { return mChunkCount; }
    int getChunksRead() const { return mChunksRead; }

    // The writer side: a block of terrain at (blockRow, blockCol).
    void setBlock(int blockRow, int blockCol, QXTerrain* terrain);
    // Writes the block from offset 0 of out (which grows as needed); the
    // used bytes end at out's position. False, writing nothing, without a
    // terrain, for a block that holds none of its chunks, or for one whose
    // chunk indices, texture indices or per-chunk water or flower shape
    // counts pass the file's 16-bit fields (one "TERRAIN_ERROR" line).
    bool writeByteArray(QXByteArray& out);
    // Writes every block of terrain into folder, all or none; false when a
    // file could not be written (the old blocks are then kept).
    static bool saveBlocks(QXTerrain* terrain, const std::string& folder);
    // Stages every block into the set, which the caller commits.
    static bool stageBlocks(QXTerrain* terrain, const std::string& folder, QXFileWriter& set);

    const std::string& getUrl() const { return mUrl; }
    int getBlockRow() const { return mBlockRow; }
    int getBlockCol() const { return mBlockCol; }
    uint16_t getFormat() const { return mFormat; }
    const std::string& getMagic() const { return mMagic; }
    // The header init read names another kind of file, or a format older
    // than the block reader's.
    bool isForeignHeader() const { return (mMagic != "TERRAIN_FILE" && mMagic != "TERR_FILE") || mFormat < 256; }

private:
    int chunksIn(const QXTerrain& terrain) const;

    std::string mUrl;
    std::string mMagic = "TERRAIN_FILE";
    uint16_t mFormat = kFormatWithLamps;
    bool mLoaded = false;
    bool mRefused = false;
    std::shared_ptr<QXByteArray> mBytes;
    uint32_t mRecordsAt = 0;
    int mBlockCol = 0;
    int mBlockRow = 0;
    int mChunkCount = 0;
    int mChunksRead = 0;
    QXWeakRef<QXTerrain> mTerrain;
};
