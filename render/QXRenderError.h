#pragma once

#include <stdexcept>

// The one failure the render layer throws: device creation, buffer locks,
// texture and program creation. Its message is the failed call's name
// ("D3D CreateDevice Failed"); start-up prints it and exits, and a failure
// while a frame is drawn is reported and the game goes on.
class QXRenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
