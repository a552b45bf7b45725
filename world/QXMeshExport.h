#pragma once

#include <cstddef>
#include <string>

class QXChunk;
class QXMesh;

// A loaded model as Wavefront OBJ text with an MTL material library:
// positions (turned from the engine's Z-up frame to OBJ's Y-up frame),
// texture coordinates, triangles, one group per chunk and one textured
// material per textured chunk. Lines end with "\r\n". The texts grow as
// needed.
class QXMeshExport {
public:
    // The texts one export may hold (written whole, after): a mesh's floats
    // at their widest take 47 characters each, so the text of the largest
    // mesh would be many times its size.
    static constexpr std::size_t kMaxObjBytes = std::size_t{1} << 25;
    static constexpr std::size_t kMaxMtlBytes = std::size_t{1} << 22;

    // The whole mesh; false, with nothing written, for a mesh that has not
    // loaded or is not a "MESH_FILE" model, or whose texts pass the bounds
    // (the texts are then left empty). mtlName is the name the
    // "mtllib" line gives.
    static bool writeMeshTxt(const QXMesh& mesh, const std::string& mtlName, std::string& obj, std::string& mtl);
    // One chunk's block and material; firstVertex is the 1-based OBJ number
    // of its first vertex. Answers the number of indices written.
    static int writeObjTxt(const QXChunk& chunk, int firstVertex, std::string& obj, std::string& mtl);
    // Writes the OBJ text to path and the MTL text beside it (path without
    // its extension, plus ".mtl"). A mesh that cannot be written or a file
    // that cannot be created gives false and one line on the console; no
    // file is made for a mesh that has not loaded.
    static bool saveMeshTxt(const char* path, const QXMesh* mesh);
};
