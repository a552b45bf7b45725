#pragma once

// One element of a null-device vertex declaration, as it was added.
struct NullVertexElement {
    int usage;
    int offset;
    int format;
    int stream;

    bool operator==(const NullVertexElement& o) const
    {
        return usage == o.usage && offset == o.offset && format == o.format && stream == o.stream;
    }
};
