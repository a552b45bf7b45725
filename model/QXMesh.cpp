/*
 * Loads a mesh file in two stages: readHeader checks the whole file and queues the mesh, then
 * loadStep builds one record a call and finally raises OBJ_LOADED. The stages share mBytes,
 * mRecordOffsets and nextChunk, which counts up through the records and drops to -1 when one
 * fails. addRecord sorts each chunk by kind; the lists without the m prefix hold plain pointers to
 * objects owned elsewhere, mostly by the Store members. intersectBoxes then tests a ray against
 * the collected boxes, posed by a skeleton if one is given.
 */
#include "model/QXMesh.h"

#include <cstdio>

#include "assets/QXAssets.h"
#include "assets/QXStepLoader.h"
#include "core/QXBoundBox.h"
#include "core/QXByteArray.h"
#include "core/QXMatrix3D.h"
#include "core/QXObjEvent.h"
#include "core/QXVector4.h"
#include "model/MeshRecordLayout.h"
#include "model/ModelFileReader.h"
#include "model/QXBoneTrack.h"
#include "model/QXChunk.h"
#include "model/QXMeshAttachPoint.h"
#include "model/QXMeshBox.h"
#include "model/QXRibbon.h"
#include "model/QXSkeleton.h"

namespace {

constexpr const char* kMagic = "MESH_FILE";
// The number is also written out in readHeader's error text; change both together.
constexpr uint32_t kMinVersion = 261;

// No range check: callers take points 0 to 7 only for the kinds that QXChunk::read guarantees
// eight positions.
QXVector3 pointOf(const QXChunk& chunk, int i)
{
    const float* p = &chunk.positions[3 * static_cast<size_t>(i)];
    return QXVector3(p[0], p[1], p[2]);
}

// -1 means bound to no bone. The entry is not compared with any skeleton here, so users of the
// result must check its range.
int firstPaletteEntry(const QXChunk& chunk)
{
    return chunk.palette.empty() ? -1 : static_cast<int>(chunk.palette.front());
}

// The decimal number right after "ribb."; 0 without digits. Saturates far
// above the largest segment count, so a long run of digits cannot overflow.
int ribbonSegments(const std::string& name)
{
    int value = 0;
    // "ribb.12x" gives 12. Growth stops once the value reaches 1000000, so the largest possible
    // result is 9999999, well inside an int.
    for (size_t i = 5; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
        value = value >= 1000000 ? value : value * 10 + (name[i] - '0');
    return value;
}

std::string recordName(int index, const std::string& name)
{
    return "chunk " + std::to_string(index) + " '" + name + "'";
}

}  // namespace

QXMesh::QXMesh() = default;
QXMesh::~QXMesh() = default;

bool QXMesh::readHeader(const Bytes& bytes, const std::string& resourceUrl, const std::string& second)
{
    if (loaded)
        return true;
    url = resourceUrl;
    secondName = second;
    const uint8_t* data = bytes ? bytes->data() : nullptr;
    const size_t size = data ? bytes->getLength() : 0;
    // Only recorded; parsing goes on the same way whatever the first two bytes are.
    compressed = size >= 2 && data[0] == 0x78 && data[1] == 0xDA;
    ModelFileReader reader(data, size);
    magic = reader.text();
    version = reader.u16();
    if (!reader.ok() || magic != kMagic) {
        mError = "not a MESH_FILE";
        return false;
    }
    if (version < kMinVersion) {
        mError = "version " + std::to_string(version) + " is below 261";
        return false;
    }
    QXAxisBox box;
    // Braces evaluate the reads from left to right. Passed directly as constructor arguments they
    // could run in any order and mix up the coordinates.
    const float lo[3] = {reader.f32(), reader.f32(), reader.f32()};
    const float hi[3] = {reader.f32(), reader.f32(), reader.f32()};
    box.setValue(QXVector3(lo[0], lo[1], lo[2]), QXVector3(hi[0], hi[1], hi[2]));
    skipRecords = reader.u8() != 0;
    chunkCount = reader.i32();
    if (!reader.ok() || chunkCount < 0) {
        mError = "the header is cut short";
        return false;
    }
    if (skipRecords) {
        mError = "the header's flag is not 0";
        return false;
    }
    // Every record is walked and checked before anything is queued: a
    // damaged file is refused as a whole, never half read.
    std::vector<size_t> offsets;
    MeshRecordLayout layout;
    for (int i = 0; i < chunkCount; ++i) {
        // Noted before the record is read, so loadStep can start a reader right at it.
        offsets.push_back(reader.position());
        if (!layout.read(reader, version)) {
            mError = "chunk " + std::to_string(i) + " runs past the end of the file";
            return false;
        }
        std::string fault = layout.check(data);
        if (!fault.empty()) {
            mError = recordName(i, layout.name) + ": " + fault;
            return false;
        }
    }
    // Reached only when every record has passed, so a refused file leaves no offsets or bytes
    // behind for loadStep to work on.
    axisBox = box;
    mRecordOffsets = std::move(offsets);
    mBytes = bytes;
    // Opens the way for loadStep, which refuses to run while this is negative.
    nextChunk = 0;
    // Without a step loader nothing is queued, and loadStep has to be called by other means.
    if (QXStepLoader::instance)
        QXStepLoader::instance->addStep(this);
    return true;
}

bool QXMesh::loadStep()
{
    if (loaded)
        return true;
    if (mDisposed || nextChunk < 0)
        return false;
    // The finish takes a call of its own: with 3 records, calls one to three add them and the
    // fourth ends the load.
    if (nextChunk >= chunkCount) {
        // Empties the shared byte array itself, not just this handle, so other holders find it
        // empty too. In the editor the contents are kept.
        if (!QXAssets::FOR_EDITOR && mBytes)
            mBytes->clear();
        mBytes.reset();
        mRecordOffsets.clear();
        // Set before the event goes out, so listeners already see a loaded mesh. No member is read
        // after the dispatch.
        loaded = true;
        QXEvent event(this, QXObjEvent::OBJ_LOADED);
        dispatch(&event);
        return true;
    }
    // The bytes were checked when queued; they are read through the same
    // bounds and rules again in case someone changed them since.
    const uint8_t* data = mBytes ? mBytes->data() : nullptr;
    ModelFileReader reader(data, data ? mBytes->getLength() : 0, mRecordOffsets[static_cast<size_t>(nextChunk)]);
    MeshRecordLayout layout;
    auto chunk = std::make_unique<QXChunk>();
    if (!layout.read(reader, version) || !chunk->read(data, layout)) {
        mError = "chunk " + std::to_string(nextChunk) + " changed while loading";
        std::printf("IO_ERROR: %s (%s)\n", url.c_str(), mError.c_str());
        std::fflush(stdout);
        // Ends the load for good: each later call returns false at the top. Records added so far
        // stay in their lists.
        nextChunk = -1;
        mBytes.reset();
        return false;
    }
    chunk->index = nextChunk;
    addRecord(std::move(chunk));
    ++nextChunk;
    return true;
}

// Takes the chunk over. c stays valid through the moves below, because moving a unique_ptr does
// not move the object it owns.
void QXMesh::addRecord(std::unique_ptr<QXChunk> chunk)
{
    QXChunk& c = *chunk;
    switch (c.kind) {
    case QXChunk::KIND_RIBBON: {
        float ends[6] = {0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 8; ++i) {
            const QXVector3 p = pointOf(c, i);
            // Points 0 to 3 average into the first end and 4 to 7 into the second. Each adds a
            // quarter, so x values 0, 0, 2, 2 give 1.
            float* end = i < 4 ? ends : ends + 3;
            end[0] += p.x * 0.25f;
            end[1] += p.y * 0.25f;
            end[2] += p.z * 0.25f;
        }
        auto ribbon = std::make_unique<QXRibbon>();
        ribbon->bone = firstPaletteEntry(c);
        const std::string texture = c.texture;
        const int count = ribbonSegments(c.name);
        // The ribbon takes the chunk from here on. That is why this case returns: chunk is now
        // null and must not reach mChunkStore.
        ribbon->chunk = chunk.release();
        ribbon->init(ends, texture, count);
        ribbons.push_back(ribbon.get());
        mRibbonStore.push_back(std::move(ribbon));
        return;
    }
    case QXChunk::KIND_BOX: {
        auto box = std::make_unique<QXMeshBox>();
        box->chunk = &c;
        box->bone = firstPaletteEntry(c);
        // The points are not passed in file order: 3 comes before 2, and 7 before 5 and 6. Keep
        // this order, since each argument stands for a particular corner.
        box->box.setValue(pointOf(c, 0), pointOf(c, 1), pointOf(c, 3), pointOf(c, 2), pointOf(c, 4), pointOf(c, 7),
                          pointOf(c, 5), pointOf(c, 6));
        boxes.push_back(box.get());
        mBoxStore.push_back(std::move(box));
        break;
    }
    case QXChunk::KIND_COLLISION:
        collisions.push_back(&c);
        break;
    case QXChunk::KIND_ATTACH: {
        auto attach = std::make_unique<QXMeshAttachPoint>();
        attach->chunk = &c;
        attach->bone = firstPaletteEntry(c);
        // The attach point lies midway between points 0 and 6: x values of -1 and 3 give 1.
        const QXVector3 a = pointOf(c, 0), b = pointOf(c, 6);
        attach->x = (a.x + b.x) * 0.5f;
        attach->y = (a.y + b.y) * 0.5f;
        attach->z = (a.z + b.z) * 0.5f;
        // If a name occurs twice the later record wins the lookup; the earlier point stays owned
        // by mAttachStore.
        attachPoints[c.name] = attach.get();
        mAttachStore.push_back(std::move(attach));
        break;
    }
    default:
        // Such a record is dropped: the return destroys the chunk, and no list has a pointer to it
        // yet.
        if (c.name.compare(0, 5, "link.") == 0)
            return;
        chunks.push_back(&c);
        // A name such as "door.coll" is both drawn and used for collision, whereas one starting
        // with "coll." is not added to chunks.
        if (c.name.find(".coll") != std::string::npos)
            collisions.push_back(&c);
        break;
    }
    mChunkStore.push_back(std::move(chunk));
}

void QXMesh::dispose()
{
    // Stops loadStep from building further records if the mesh is disposed halfway through
    // loading. The Store members are not emptied here, so pointers in boxes and collisions stay
    // valid.
    mDisposed = true;
    mBytes.reset();
    for (QXChunk* chunk : chunks)
        chunk->dispose();
    for (QXRibbon* ribbon : ribbons)
        ribbon->dispose();
    chunks.clear();
    ribbons.clear();
    QXEventDispatcher::dispose();
}

// Returns at the first box hit in file order, which need not be the nearest one along the ray.
bool QXMesh::intersectBoxes(const QXMatrix3D& worldMatrix, const QXVector3& rayOrigin, const QXVector3& rayDirection,
                            QXVector4* result, QXSkeleton* skeleton, uint32_t frame) const
{
    QXMatrix3D matrix;
    QXBoundBox scratch;
    for (const QXMeshBox* box : boxes) {
        // Stays null for a box without a bone, a missing or unloaded skeleton, a bone number out
        // of range or a frame the bone lacks. The box is then placed by the world matrix alone.
        const QXMatrix3D* boneMatrix = nullptr;
        if (box->bone != -1 && skeleton && skeleton->isLoaded() && box->bone >= 0 &&
            static_cast<size_t>(box->bone) < skeleton->bones.size())
            boneMatrix = skeleton->bones[static_cast<size_t>(box->bone)]->getFrameMatrix(frame);
        if (boneMatrix)
            QXMatrix3D::multiply(*boneMatrix, worldMatrix, matrix);
        else
            matrix = worldMatrix;
        scratch.transform(box->box, matrix);
        if (scratch.intersectRay(rayOrigin, rayDirection, result))
            return true;
    }
    return false;
}
