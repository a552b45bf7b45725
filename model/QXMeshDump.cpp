/*
 * Builds the listing by walking the mesh's public lists in turn, each entry appended to one string
 * stream, and leaves the mesh unchanged. Box corners are traced back to record point numbers by
 * comparing coordinates.
 */
#include "model/QXMeshDump.h"

#include <sstream>

#include "core/QXBoundBox.h"
#include "model/QXChunk.h"
#include "model/QXMesh.h"
#include "model/QXMeshAttachPoint.h"
#include "model/QXMeshBox.h"
#include "model/QXRibbon.h"

namespace {

// Default stream formatting gives six significant digits, so 0.1234567 comes out as 0.123457.
std::string number(float v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

// The record point a corner equals, -1 when none does.
int sourcePoint(const QXChunk& chunk, const QXVector3& corner)
{
    for (int i = 0; i < chunk.vertexCount; ++i) {
        const float* p = &chunk.positions[3 * static_cast<size_t>(i)];
        // Exact comparison works because a corner is a copy of a record point, not a computed
        // value. If two points coincide, the lower index is reported.
        if (p[0] == corner.x && p[1] == corner.y && p[2] == corner.z)
            return i;
    }
    return -1;
}

}  // namespace

std::string QXMeshDump::describe(const QXMesh& mesh)
{
    std::ostringstream out;
    out << "mesh " << mesh.url << " version " << mesh.version << "\n";
    for (const QXChunk* chunk : mesh.chunks) {
        out << "chunk " << chunk->index << " " << chunk->name << " kind " << chunk->kind << " format " << chunk->format
            << " vertices " << chunk->vertexCount << " indices " << chunk->indexCount << " texture " << chunk->texture
            << "\n";
    }
    for (const QXRibbon* ribbon : mesh.ribbons) {
        out << "ribbon " << (ribbon->chunk ? ribbon->chunk->name : std::string()) << " segments " << ribbon->segments
            << " bone " << ribbon->bone << " texture " << ribbon->texture << "\n";
    }
    for (const QXMeshBox* box : mesh.boxes) {
        out << "box " << box->chunk->name << " bone " << box->bone << " corners";
        // For a box with eight distinct points this prints 0,1,3,2,4,7,5,6, the order given at
        // QXMeshBox.
        for (int i = 0; i < 8; ++i)
            out << (i ? "," : " ") << sourcePoint(*box->chunk, box->box.corner(i));
        out << "\n";
    }
    // The map is sorted by name, so these lines do not follow the order of records in the file.
    for (const auto& [name, attach] : mesh.attachPoints) {
        out << "attach " << name << " bone " << attach->bone << " centre " << number(attach->x) << ","
            << number(attach->y) << "," << number(attach->z) << "\n";
    }
    for (const QXChunk* chunk : mesh.collisions)
        out << "collision " << chunk->name << "\n";
    return out.str();
}
