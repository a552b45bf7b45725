#include "model/BoneRecordLayout.h"

#include "model/ModelFileReader.h"

bool BoneRecordLayout::read(ModelFileReader& reader)
{
    *this = BoneRecordLayout();
    name = reader.text();
    parentName = reader.text();
    frameCount = reader.i32();
    if (!reader.ok() || frameCount < 0) {
        reader.fail();
        return false;
    }
    if (frameCount == 0)
        return true;
    pointCount = reader.i32();
    if (pointCount < 0) {
        reader.fail();
        return false;
    }
    if (pointCount > 0)
        vertexFrames = reader.skip(frameCount, 12 * static_cast<size_t>(pointCount));
    if (reader.u8() != 0)
        frameInts = reader.skip(frameCount, 4);
    if (reader.u8() != 0)
        frameVectors = reader.skip(frameCount, 16);
    hasTransforms = reader.u8() != 0;
    if (hasTransforms) {
        transformKind = reader.u8();
        if (transformKind != 0) {
            positions = reader.skip(frameCount, 12);
            rotations = reader.skip(frameCount, 16);
        } else {
            matrices = reader.skip(frameCount, 48);
        }
    }
    // A record that carries none of its frames still sizes the skeleton's
    // frames, and what is kept per frame for the draw. Every frame any bone
    // carries takes at least four bytes of the file, so a count past a
    // quarter of the file's length claims frames that nothing holds.
    const bool carriesFrames = vertexFrames != kAbsent || frameInts != kAbsent || frameVectors != kAbsent ||
                               positions != kAbsent || matrices != kAbsent;
    if (!carriesFrames && static_cast<size_t>(frameCount) > reader.size() / 4)
        reader.fail();
    return reader.ok();
}
