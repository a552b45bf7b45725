#pragma once

// A device vertex declaration, built once per kind by the declaration cache.
class QXDeclaration {
public:
    virtual void dispose() = 0;
    virtual ~QXDeclaration() = default;
};
