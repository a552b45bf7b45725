#pragma once

#include <stdexcept>
#include <string>

// The one failure the render layer throws: device creation, buffer locks,
// texture and program creation. Its message is the failed call's name
// ("D3D CreateDevice Failed"); start-up prints it and exits, and a failure
// while a frame is drawn is reported and the game goes on.
class QXRenderError : public std::runtime_error {
public:
    enum class Cause {
        // The device refused at that moment (out of memory, a lost
        // device): a later try may succeed.
        Device,
        // What it was given cannot be used as it is (image bytes that do
        // not decode): every try gives the same answer.
        Source,
    };

    explicit QXRenderError(const char* what, Cause cause = Cause::Device) : std::runtime_error(what), mCause(cause) {}
    explicit QXRenderError(const std::string& what, Cause cause = Cause::Device)
        : std::runtime_error(what), mCause(cause)
    {
    }

    Cause cause() const { return mCause; }

private:
    Cause mCause;
};
