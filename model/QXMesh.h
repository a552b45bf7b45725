#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/QXAxisBox.h"
#include "core/QXEventDispatcher.h"

class QXByteArray;
class QXChunk;
class QXRibbon;
class QXSkeleton;
struct QXMatrix3D;
struct QXMeshAttachPoint;
struct QXMeshBox;
struct QXVector3;
struct QXVector4;

// A ".mesh" file ("MESH_FILE"), read one chunk record per load step. A
// record becomes a drawn chunk, a ribbon, a hit box, a collision chunk or an
// attach point by its name. The whole file is checked before it is queued
// (record sizes, counts, indices against vertex counts, bone slots against
// the palette, the eight points of ribbons, boxes and attach points): a
// damaged file is refused at once with its reason (getLoadError) and never
// reaches the draw. The mesh holds its bytes while it reads them, so the
// asset queue may drop its own share at any time.
class QXMesh : public QXEventDispatcher {
public:
    using Bytes = std::shared_ptr<QXByteArray>;

    QXMesh();
    ~QXMesh() override;

    // True when already loaded, or when the file is sound and the mesh was
    // queued on the step loader; false otherwise (nothing queued).
    bool readHeader(const Bytes& bytes, const std::string& resourceUrl, const std::string& second);
    // One record, or the completion (bytes let go unless in editor mode,
    // OBJ_LOADED raised once). False once there is nothing more to do.
    bool loadStep() override;
    bool isLoaded() override { return loaded; }
    // Releases the chunks' and ribbons' device buffers and empties both
    // lists, then disposes as a dispatcher (to the dispose pool).
    void dispose() override;

    // The ray against the hit boxes, each under its bone's matrix at the
    // frame when the skeleton has one, else under the world matrix alone;
    // true at the first box hit.
    bool intersectBoxes(const QXMatrix3D& worldMatrix, const QXVector3& rayOrigin, const QXVector3& rayDirection,
                        QXVector4* result, QXSkeleton* skeleton, uint32_t frame) const;

    const std::string& getLoadError() const { return mError; }

    std::string url;
    std::string secondName;
    std::string magic;
    uint32_t version = 0;
    QXAxisBox axisBox;
    std::vector<QXChunk*> chunks;
    std::vector<QXRibbon*> ribbons;
    std::vector<QXMeshBox*> boxes;
    std::vector<QXChunk*> collisions;
    std::map<std::string, QXMeshAttachPoint*> attachPoints;
    int chunkCount = 0;
    int nextChunk = -1;
    bool loaded = false;
    bool skipRecords = false;
    bool compressed = false;

private:
    void addRecord(std::unique_ptr<QXChunk> chunk);

    Bytes mBytes;
    std::vector<size_t> mRecordOffsets;
    std::string mError;
    bool mDisposed = false;
    // What the public lists point at; the mesh owns all of it.
    std::vector<std::unique_ptr<QXChunk>> mChunkStore;
    std::vector<std::unique_ptr<QXRibbon>> mRibbonStore;
    std::vector<std::unique_ptr<QXMeshBox>> mBoxStore;
    std::vector<std::unique_ptr<QXMeshAttachPoint>> mAttachStore;
};
