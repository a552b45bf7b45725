#pragma once

// A compiled vertex and pixel shader pair. Deleting releases nothing: owners
// call dispose first (the program cache does).
class QXProgram {
public:
    virtual ~QXProgram() = default;
    virtual void dispose() {}
    // Makes now what the device would make at the first draw with its alpha
    // test on (the GL device runs the test in a pixel stage of its own), so
    // that the frame drawing so compiles nothing. Nothing on devices that
    // need nothing for it.
    virtual void prepareAlphaTest() {}

    // Drawn at least once with the device's alpha test on, as the device
    // marks it: the next run's warm-up prepares the alpha test with it.
    bool alphaTested = false;
};
