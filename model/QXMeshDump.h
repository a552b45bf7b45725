#pragma once

#include <string>

class QXMesh;

// A text listing of a loaded mesh, one line per record as the engine sees
// it: drawn chunks with kind and format, ribbons with their segments, hit
// boxes with the record points their corners came from, attach points and
// collision chunks. For debugging and for checking what a file turned into.
class QXMeshDump {
public:
    static std::string describe(const QXMesh& mesh);
};
