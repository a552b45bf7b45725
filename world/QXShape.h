#pragma once

#include <cstdint>
#include <vector>

#include "core/QXColor.h"
#include "core/QXPoint.h"
#include "core/QXWeakRef.h"
#include "model/QXObj3D.h"

class QXIndexBuffer;
class QXVertexBuffer;

// A display object holding a growing list of coloured triangles made by
// draw calls; what was drawn stays until clearAll and is drawn every frame
// with one indexed call. Lines are quads as wide as the pen in the shape's
// own units. Derived classes change the vertex layout (floatsPerVertex).
class QXShape : public QXObj3D {
    QX_DECLARE_TYPE(QXShape)
public:
    // Indices are 16-bit: no shape addresses more vertices than this.
    static constexpr uint32_t kMaxVertices = 65536;
    // Index arrays are bounded too, so a script cannot ask for a huge block.
    static constexpr uint32_t kMaxIndices = kMaxVertices * 6;

    QXShape();
    ~QXShape() override;

    void releaseGPU() override;
    bool hasGPU() override;
    bool uploadGPU() override;
    void dispose() override;
    void render(QXRenderStateStack* stack) override;

    virtual void drawLine(const QXPoint& p1, const QXPoint& p2);
    virtual void drawTriangle(const QXPoint& p1, const QXPoint& p2, const QXPoint& p3, bool filled = true);
    virtual void drawRect(const QXPoint& p1, const QXPoint& p2, bool filled = true);
    // A null colour takes the pen colour.
    virtual void drawColorRect(const QXPoint& p1, const QXPoint& p2, const QXColor* c1, const QXColor* c2,
                               const QXColor* c3, const QXColor* c4);
    // A step of 0 or less would never reach 360 degrees: nothing is drawn.
    virtual void drawCircle(const QXPoint& center, float radius, bool filled = true, int step = 6);

    void setPenColor(float r, float g, float b, float a = 1.0f);
    void setPenSize(int size) { mPenSize = size; }
    int getPenSize() const { return mPenSize; }
    // Not counted; reads null once the mask is deleted. A mask whose own
    // chain of masks leads back to this shape is refused (false, the mask
    // unchanged): drawing a shape draws its mask first, and a cycle would
    // never end. A shape may mask itself; it is drawn without a mask then.
    bool setMask(QXShape* mask);
    QXShape* getMask() const { return mMask.get(); }
    void clearAll();
    // Negative sizes are ignored and sizes are capped at kMaxVertices and
    // kMaxIndices. Counts above the new capacities would point past the
    // arrays, so the shape is then cleared.
    void setSize(int vertexCapacity, int indexCapacity);

    // Null while nothing is drawn; made with the full capacity on first use.
    QXVertexBuffer* getVertexBuffer();
    QXIndexBuffer* getIndexBuffer();

    uint32_t getVertexCapacity() const { return mVertexCapacity; }
    uint32_t getIndexCapacity() const { return mIndexCapacity; }
    uint32_t getVertexCount() const { return mVertexCount; }
    uint32_t getIndexCount() const { return mIndexCount; }
    int getFloatsPerVertex() const { return mFloatsPerVertex; }
    const std::vector<float>& getVertices() const { return mVertices; }
    const std::vector<uint16_t>& getIndices() const { return mIndices; }
    const float* getPenColor() const { return mPenColor; }
    // Calls edit with every vertex in use (mFloatsPerVertex floats each) and
    // marks the vertices for upload.
    template <class Edit>
    void editVertices(Edit edit)
    {
        for (uint32_t i = 0; i < mVertexCount; ++i)
            edit(&mVertices[static_cast<std::size_t>(i) * static_cast<std::size_t>(mFloatsPerVertex)]);
        mVertexDirty = true;
    }

protected:
    // Makes room for a primitive; false when the shape would pass
    // kMaxVertices (the primitive is then dropped).
    bool reserve(uint32_t vertices, uint32_t indices);
    // Writes position and colour of vertex i and zeroes the rest of it.
    float* writeVertex(uint32_t i, float x, float y, float z, const float* color);
    void writeIndex(uint32_t i, uint32_t value) { mIndices[i] = static_cast<uint16_t>(value); }
    // Raises both counts and marks both arrays for upload.
    void commit(uint32_t vertices, uint32_t indices);
    // Two triangles over four vertices at base: b, b+1, b+2, b+1, b+2, b+3.
    void writeQuadIndices(uint32_t base);

    float mPenColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int mPenSize = 1;
    QXWeakRef<QXShape> mMask;
    uint32_t mVertexCapacity = 100;
    uint32_t mVertexCount = 0;
    uint32_t mIndexCapacity = 150;
    uint32_t mIndexCount = 0;
    std::vector<float> mVertices;
    std::vector<uint16_t> mIndices;
    QXVertexBuffer* mVertexBuffer = nullptr;
    QXIndexBuffer* mIndexBuffer = nullptr;
    bool mVertexDirty = false;
    bool mIndexDirty = false;
    int mFloatsPerVertex = 7;

private:
    void releaseVertexBuffer();
    void releaseIndexBuffer();
};
