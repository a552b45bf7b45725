#pragma once

// A compiled vertex and pixel shader pair. Deleting releases nothing: owners
// call dispose first (the program cache does).
class QXProgram {
public:
    virtual ~QXProgram() = default;
    virtual void dispose() {}
};
