#include "world/QXMeshExport.h"

#include <cstdio>

#include "core/QXFileWriter.h"
#include "core/QXUtils.h"
#include "model/QXChunk.h"
#include "model/QXMesh.h"

namespace {

constexpr const char* kEol = "\r\n";

// The name without its extension. A name without one is kept whole (the
// shared helper answers "" there, which would put the material file in the
// working folder and give materials no name), and a dot in a folder name is
// not an extension.
std::string stemOf(const std::string& name)
{
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name;
    return name.substr(0, dot);
}

// The last part of a path, after its last folder separator; the whole path
// when it names no folder.
std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool pastBounds(const std::string& obj, const std::string& mtl)
{
    return obj.size() > QXMeshExport::kMaxObjBytes || mtl.size() > QXMeshExport::kMaxMtlBytes;
}

}  // namespace

int QXMeshExport::writeObjTxt(const QXChunk& chunk, int firstVertex, std::string& obj, std::string& mtl)
{
    if (!chunk.texture.empty()) {
        const std::string material = stemOf(chunk.texture);
        mtl += "newmtl " + material + kEol;
        mtl += std::string("Ka 1 1 1") + kEol + "Kd 1 1 1" + kEol + "d 1" + kEol + "Ns 0" + kEol + "illum 1" + kEol;
        mtl += "map_Kd " + chunk.texture + kEol;
        mtl += kEol;
        obj += "usemtl " + material + kEol;
    }
    obj += "g " + chunk.name + kEol;
    const size_t vertexCount = chunk.positions.size() / 3;
    // Past a bound the chunk stops where it is: the caller refuses the texts.
    for (size_t i = 0; i + 2 < chunk.positions.size() && !pastBounds(obj, mtl); i += 3) {
        const float x = chunk.positions[i];
        const float y = chunk.positions[i + 1];
        const float z = chunk.positions[i + 2];
        obj += "v " + QXUtils::toFixed(6, x) + " " + QXUtils::toFixed(6, z) + " " + QXUtils::toFixed(6, -y) + kEol;
    }
    for (size_t i = 0; i + 1 < chunk.uv.size() && !pastBounds(obj, mtl); i += 2)
        obj += "vt " + QXUtils::toFixed(6, chunk.uv[i]) + " " + QXUtils::toFixed(6, 1.0f - chunk.uv[i + 1]) + kEol;
    // A face names its texture coordinates only when every vertex has one,
    // so that an outside reader never meets a coordinate number that is not
    // there.
    const bool withUv = chunk.uv.size() >= vertexCount * 2;
    int written = 0;
    for (size_t i = 0; i + 2 < chunk.indices.size() && !pastBounds(obj, mtl); i += 3) {
        const uint16_t corners[3] = {chunk.indices[i], chunk.indices[i + 1], chunk.indices[i + 2]};
        // The mesh reader refuses such files; a chunk built by hand is
        // still kept from naming a vertex it does not have.
        if (corners[0] >= vertexCount || corners[1] >= vertexCount || corners[2] >= vertexCount)
            continue;
        std::string line = "f";
        for (uint16_t corner : corners) {
            const std::string number = std::to_string(static_cast<long long>(corner) + firstVertex);
            line += " " + number;
            if (withUv)
                line += "/" + number;
        }
        obj += line + kEol;
        written += 3;
    }
    return written;
}

bool QXMeshExport::writeMeshTxt(const QXMesh& mesh, const std::string& mtlName, std::string& obj, std::string& mtl)
{
    obj.clear();
    mtl.clear();
    if (!mesh.loaded || mesh.magic != "MESH_FILE")
        return false;
    obj += "# ver1.6 num: " + std::to_string(mesh.chunks.size()) + kEol;
    obj += "mtllib " + mtlName + kEol;
    obj += kEol;
    long long firstVertex = 1;
    for (const QXChunk* chunk : mesh.chunks) {
        if (!chunk)
            continue;
        writeObjTxt(*chunk, static_cast<int>(firstVertex), obj, mtl);
        firstVertex += static_cast<long long>(chunk->positions.size() / 3);
        obj += kEol;
        if (pastBounds(obj, mtl)) {
            std::string().swap(obj);
            std::string().swap(mtl);
            return false;
        }
    }
    return true;
}

bool QXMeshExport::saveMeshTxt(const char* path, const QXMesh* mesh)
{
    if (!path || !*path) {
        std::printf("saveMeshTxt: no path given\n");
        return false;
    }
    const std::string stem = stemOf(path);
    const std::string mtlPath = stem + ".mtl";
    std::string obj;
    std::string mtl;
    // A mesh that has not loaded writes nothing at all rather than two empty
    // files: an empty file would replace an earlier export of the same path.
    if (!mesh || !writeMeshTxt(*mesh, baseName(mtlPath), obj, mtl)) {
        if (mesh && mesh->loaded && mesh->magic == "MESH_FILE")
            std::printf("saveMeshTxt: the text of %s passes %zu bytes (or its materials %zu), nothing written to %s\n",
                        mesh->url.c_str(), kMaxObjBytes, kMaxMtlBytes, path);
        else
            std::printf("saveMeshTxt: %s is not a loaded mesh, nothing written to %s\n",
                        mesh ? mesh->url.c_str() : "(null)", path);
        return false;
    }
    // Both land or neither: the material file first, the OBJ that names it
    // last, renamed only once both were written.
    QXFileWriter set;
    if (!set.stage(mtlPath, mtl) || !set.stage(path, obj) || !set.commit()) {
        std::printf("IO_ERROR: %s\n", set.error().c_str());
        return false;
    }
    return true;
}
