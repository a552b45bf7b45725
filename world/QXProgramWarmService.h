#pragma once

#include <functional>
#include <vector>

// How a scene that finished loading hands the programs its draws will ask
// for to the application's warm-up, which compiles a few of them each frame
// so that the scene's first frames compile nothing. Declared by the world
// library, provided by the application; without it nothing is warmed.
struct QXProgramWarmService {
    // Polled once a frame on the main thread until it answers true: adds to
    // ids the programs it did not name before (the parts of a scene arrive
    // over several frames), and answers true once nothing more will come.
    // A source holds its scene weakly: once the scene is gone it answers
    // true and names nothing.
    using Source = std::function<bool(std::vector<int>& ids)>;
    std::function<void(Source source)> want;
};
