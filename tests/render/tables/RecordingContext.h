// A device interface that draws nothing and records what the caches and
// setters ask of it, so their tables are checked without a GL driver.
#pragma once

#include <vector>

#include "NullContext.h"
#include "render/QXDeclaration.h"
#include "render/QXProgram.h"

// Compared field by field, so whole element lists can be matched with == in one expectation, order
// included.
struct RecordedElement {
    int usage, offset, format, stream;
    bool operator==(const RecordedElement& o) const
    {
        return usage == o.usage && offset == o.offset && format == o.format && stream == o.stream;
    }
};

struct RecordedVectors {
    int pixelStage, constantId;
    std::vector<float> values;
};

class FakeDeclaration : public QXDeclaration {
public:
    explicit FakeDeclaration(std::vector<RecordedElement> list) : elements(std::move(list)) {}
    void dispose() override { disposed = true; }
    std::vector<RecordedElement> elements;
    bool disposed = false;
};

// Counts its disposal through a pointer to a counter it doesn't own, so the pointer must be set
// before dispose() runs and the counter must outlive the program.
class FakeProgram : public QXProgram {
public:
    void dispose() override { ++*disposals; }
    int* disposals;
};

class RecordingContext : public NullContext {
public:

    // Elements gathered since the last createDeclaration(), which copies them into the new
    // declaration.
    std::vector<RecordedElement> pending;
    int declarationsCreated = 0;
    int elementsAdded = 0;
    int programsCreated = 0;
    int programDisposals = 0;
    std::vector<RecordedVectors> vectors;

    void addDeclarationElement(int usage, int offset, int format, int stream) override
    {
        pending.push_back({usage, offset, format, stream});
        ++elementsAdded;
    }
    QXDeclaration* createDeclaration() override
    {
        ++declarationsCreated;
        FakeDeclaration* declaration = new FakeDeclaration(pending);
        // Without this the next declaration would also carry the elements of this one.
        pending.clear();
        return declaration;
    }
    QXProgram* createProgram(const char*, const char*) override
    {
        ++programsCreated;
        FakeProgram* program = new FakeProgram();
        program->disposals = &programDisposals;
        return program;
    }
    void doSetProgramVectors(int pixelStage, int constantId, const float* data, int count) override
    {
        // count is in vectors of four floats, so a count of 2 copies 8 floats. The copy keeps the
        // record valid after the caller reuses its buffer.
        vectors.push_back({pixelStage, constantId, std::vector<float>(data, data + 4 * count)});
    }
};
