// 100 skinned, animated characters (a tube of 2,000 vertices on a chain of
// eight bones, one looping animation of 41 frames, every character at its
// own frame) drawn every frame in an 800 x 600 window, three ways in the
// same run: the engine (entities through the entity draw and the Direct3D 9
// device over OpenGL), Irrlicht 1.8 with the same mesh built as an
// ISkinnedMesh, and a minimal OpenGL loop doing the same skinned draws (the
// floor). Each side runs in a process of its own, so that each resident
// figure is that side's alone; the sides take turns for `runs` rounds and
// the fastest round of each is compared (resident: the largest), and the
// median round too. Frames are timed from the
// animation step to the finished swap (glFinish), on the X display given
// (tools/bench.sh starts Xvfb when there is none).
// Usage: bench_skinned [runs] [timed frames]
//        bench_skinned --side engine|irrlicht|floor [warm frames] [timed frames]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/skinned/SkinnedModel.h"
#include "bench/skinned/SkinnedSides.h"

namespace skinned {

double residentMiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double coveredShare(const unsigned char* rgba, int count)
{
    int covered = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned char* p = rgba + 4 * i;
        covered += (p[0] | p[1] | p[2]) != 0 ? 1 : 0;
    }
    return count > 0 ? static_cast<double>(covered) / count : 0.0;
}

}  // namespace skinned

namespace {

constexpr const char* kSides[3] = {"engine", "irrlicht", "floor"};
constexpr int kWarmFrames = 30;

int runSide(const char* side, int warm, int frames)
{
    skinned::SideResult r;
    if (std::strcmp(side, "engine") == 0)
        r = skinned::runEngine(warm, frames);
    else if (std::strcmp(side, "irrlicht") == 0)
        r = skinned::runIrrlicht(warm, frames);
    else if (std::strcmp(side, "floor") == 0)
        r = skinned::runFloor(warm, frames);
    else
        r.note = "no side of that name";
    // One line the parent reads; the sides' own output goes before it.
    std::printf("RESULT %d %.4f %.4f %.2f %.4f %.0f %.6f %s\n", r.ok ? 1 : 0, r.msPerFrame, r.cpuMsPerFrame,
                r.residentMiB, r.covered, r.trianglesPerFrame, r.poseError, r.note.c_str());
    std::fflush(stdout);
    return r.ok ? 0 : 1;
}

bool measure(const std::string& self, const char* side, int frames, skinned::SideResult* out)
{
    const std::string command =
        "'" + self + "' --side " + side + " " + std::to_string(kWarmFrames) + " " + std::to_string(frames);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    std::array<char, 1024> line{};
    bool found = false;
    while (std::fgets(line.data(), static_cast<int>(line.size()), pipe)) {
        int ok = 0, used = 0;
        if (std::sscanf(line.data(), "RESULT %d %lf %lf %lf %lf %lf %lf %n", &ok, &out->msPerFrame, &out->cpuMsPerFrame,
                        &out->residentMiB, &out->covered, &out->trianglesPerFrame, &out->poseError, &used) == 7) {
            out->ok = ok != 0;
            out->note = std::string(line.data() + used);
            while (!out->note.empty() && (out->note.back() == '\n' || out->note.back() == '\r'))
                out->note.pop_back();
            found = true;
        }
    }
    return pclose(pipe) == 0 && found && out->ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--side") == 0) {
        const int warm = argc > 3 ? std::max(0, std::atoi(argv[3])) : kWarmFrames;
        const int frames = argc > 4 ? std::max(1, std::atoi(argv[4])) : 200;
        return runSide(argv[2], warm, frames);
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    std::array<char, 4096> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return 1;
    const std::string self(path.data(), static_cast<size_t>(length));

    std::printf(
        "%d characters of %d vertices, %d bones, %d frames; %d x %d window; %d timed frames a run, "
        "fastest of %d runs\n",
        skinned::kCharacters, skinned::kVertices, skinned::kBones, skinned::kFrames, skinned::kWidth, skinned::kHeight,
        frames, runs);
    std::array<skinned::SideResult, 3> best;
    std::array<bool, 3> seen{};
    std::array<std::vector<double>, 3> wall;
    for (int run = 0; run < runs; ++run) {
        // Each round starts with another side, so that no side always
        // follows the same one.
        for (int k = 0; k < 3; ++k) {
            const int s = (run + k) % 3;
            skinned::SideResult r;
            if (!measure(self, kSides[s], frames, &r)) {
                std::fprintf(stderr, "the %s side failed: %s\n", kSides[s], r.note.c_str());
                return 1;
            }
            std::printf("  run %d %-8s %8.2f ms/frame  cpu %8.2f ms/frame  resident %7.1f MiB\n", run + 1, kSides[s],
                        r.msPerFrame, r.cpuMsPerFrame, r.residentMiB);
            wall[static_cast<size_t>(s)].push_back(r.msPerFrame);
            skinned::SideResult& b = best[static_cast<size_t>(s)];
            if (!seen[static_cast<size_t>(s)]) {
                b = r;
            } else {
                b.msPerFrame = std::min(b.msPerFrame, r.msPerFrame);
                b.cpuMsPerFrame = std::min(b.cpuMsPerFrame, r.cpuMsPerFrame);
                b.residentMiB = std::max(b.residentMiB, r.residentMiB);
            }
            seen[static_cast<size_t>(s)] = true;
        }
    }
    for (int s = 0; s < 3; ++s) {
        const skinned::SideResult& r = best[static_cast<size_t>(s)];
        std::printf(
            "%-8s %8.2f ms/frame  cpu %8.2f ms/frame  resident %7.1f MiB  covered %5.1f%%  triangles %.0f  pose error "
            "%s  (%s)\n",
            kSides[s], r.msPerFrame, r.cpuMsPerFrame, r.residentMiB, 100.0 * r.covered, r.trianglesPerFrame,
            r.poseError < 0 ? "n/a" : std::to_string(r.poseError).c_str(), r.note.c_str());
    }
    const double engine = best[0].msPerFrame, irrlicht = best[1].msPerFrame, floor = best[2].msPerFrame;
    std::printf("frame time: engine / irrlicht %.3f (target <= 0.7)   engine / floor %.3f (target <= 1.2)\n",
                engine / irrlicht, engine / floor);
    const double engineCpu = best[0].cpuMsPerFrame, irrlichtCpu = best[1].cpuMsPerFrame,
                 floorCpu = best[2].cpuMsPerFrame;
    // The median as well: on a machine shared with other work a lucky
    // fastest round of one side can move the ratio of the fastest rounds.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    };
    const double engineMedian = median(wall[0]), irrlichtMedian = median(wall[1]), floorMedian = median(wall[2]);
    std::printf(
        "median frame time: engine %.2f ms, irrlicht %.2f ms, floor %.2f ms; engine / irrlicht %.3f, "
        "engine / floor %.3f\n",
        engineMedian, irrlichtMedian, floorMedian, engineMedian / irrlichtMedian, engineMedian / floorMedian);
    std::printf("cpu time:   engine / irrlicht %.3f                  engine / floor %.3f\n", engineCpu / irrlichtCpu,
                engineCpu / floorCpu);
    std::fflush(stdout);
    return 0;
}
