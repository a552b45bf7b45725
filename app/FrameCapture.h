#pragma once

#include <string>

class DirectX9Context;

// Writes what the back buffer holds now to a PNG file (8-bit RGBA, top row
// first). Call it after the frame is drawn and before it is presented.
class FrameCapture {
public:
    // False with a reason in error when there is no device or a step fails.
    static bool writeBackBuffer(DirectX9Context& context, const std::string& path, std::string& error);
};
