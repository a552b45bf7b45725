// The three sides of the skinned benchmark, each run in a process of its
// own so that its resident memory is its own: the engine, Irrlicht 1.8 and
// a minimal OpenGL loop (the floor). Each opens an 800 x 600 window on the
// X display, draws `warm` frames untimed, then times `frames` frames of
// the whole crowd: every character animated to its next frame, drawn, the
// buffers swapped and the GPU waited for (glFinish), so that a frame is
// counted only once it is rasterised.
#pragma once

#include <functional>
#include <string>

namespace skinned {

struct SideResult {
    bool ok = false;
    double msPerFrame = 0.0;
    // CPU time of all the process's threads (the driver's rasteriser
    // threads too) per frame: steadier than the wall clock on a busy machine.
    double cpuMsPerFrame = 0.0;
    double residentMiB = 0.0;
    // Share of the window's pixels not of the clear colour in the last frame.
    double covered = 0.0;
    // Triangles the last frame sent to the rasteriser (a query).
    double trianglesPerFrame = 0.0;
    // Largest distance between the side's skinned pose and the reference
    // pose (boneRows), where the side lets it be read; -1 when it cannot.
    double poseError = -1.0;
    std::string note;
};

SideResult runEngine(int warm, int frames);
SideResult runIrrlicht(int warm, int frames);
SideResult runFloor(int warm, int frames);

// Runs `frame` (one whole frame: animated, drawn, swapped and waited for)
// `warm` times untimed, then `frames` times timed, and fills the result's
// wall and CPU time per frame, triangles per frame (a query over the timed
// frames) and resident memory after them.
void timeFrames(int warm, int frames, const std::function<void()>& frame, SideResult* result);

// CPU time of the whole process so far, ms.
double processCpuMs();
// VmRSS of this process, MiB.
double residentMiB();
// Share of pixels of an 800 x 600 read-back (RGBA) that differ from the
// clear colour (0, 0, 0).
double coveredShare(const unsigned char* rgba, int count);

}  // namespace skinned
