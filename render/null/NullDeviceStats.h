#pragma once

// What the null device was asked to do, counted since it was made. Tests
// compare the counts before and after a call; benchmarks report them next to
// the time.
struct NullDeviceStats {
    int frames = 0;  // endFrame
    int clears = 0;
    int draws = 0;            // drawIndexed with a program and an index buffer
    int skippedDraws = 0;     // drawIndexed without one of them, which draws nothing
    long long triangles = 0;  // triangles of the draws made
    // Setters of render state, program, declaration, stream, texture,
    // scissor, stencil and target.
    int stateCalls = 0;
    int constantWrites = 0;  // setProgramMatrix and setProgramVectors
    int presents = 0;
    int resets = 0;
    int buffersCreated = 0;  // vertex and index buffers
    int texturesCreated = 0;
    int textureUploads = 0;
    int declarationsCreated = 0;
    int elementsAdded = 0;  // declaration elements, including those past the limit
    int programsCreated = 0;
    int programsDisposed = 0;
    int alphaTestsPrepared = 0;  // QXProgram::prepareAlphaTest
};
