#pragma once

#include <utility>
#include <vector>

#include "render/QXDeclaration.h"
#include "render/null/NullVertexElement.h"

// A vertex declaration of the null device: the elements it was built from.
class NullDeclaration : public QXDeclaration {
public:
    explicit NullDeclaration(std::vector<NullVertexElement> list) : elements(std::move(list)) {}
    void dispose() override { mDisposed = true; }
    bool isDisposed() const { return mDisposed; }

    const std::vector<NullVertexElement> elements;

private:
    bool mDisposed = false;
};
