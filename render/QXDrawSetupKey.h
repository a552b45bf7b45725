#pragma once

class QXProgram;

// One draw set-up as setupDraw made it: its arguments, the program it bound
// and the program cache's generation at the time.
struct QXDrawSetupKey {
    int programId = -1;
    int blendKind = 0;
    int cull = 0;
    unsigned flags = 0;
    unsigned programGeneration = 0;
    QXProgram* program = nullptr;

    // The program is the result, not part of what is asked.
    bool operator==(const QXDrawSetupKey& other) const
    {
        return programId == other.programId && blendKind == other.blendKind && cull == other.cull &&
               flags == other.flags && programGeneration == other.programGeneration;
    }
};
