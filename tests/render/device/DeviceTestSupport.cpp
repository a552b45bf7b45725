/*
 * Runs drawing tests against a real device and reads the pixels back. The environment opens one
 * window, device and context and keeps them in statics; each test then resets that device and
 * draws into a new texture of its own. The fixture's helpers record the textures they create, and
 * its teardown disposes of them together with the quad's buffers.
 */
#include "DeviceTestSupport.h"

#include "core/QXByteArray.h"
#include "render/QXDeclarationCache.h"
#include "render/QXIndexBuffer.h"
#include "render/QXProgramCache.h"
#include "render/QXShaderConstants.h"
#include "render/QXTexture.h"
#include "render/QXVertexBuffer.h"

OffscreenDevice* DeviceEnvironment::device = nullptr;
OffscreenRenderWindow* DeviceEnvironment::stage = nullptr;
DirectX9Context* DeviceEnvironment::context = nullptr;

// Each step uses the one before: the stage wraps the open window's handle, and the device is
// created on the stage. A failed assertion returns at once, which leaves the context null.
void DeviceEnvironment::SetUp()
{
    device = new OffscreenDevice();
    ASSERT_TRUE(device->openWindow("device test", kTargetSize, kTargetSize)) << device->getError();
    stage = new OffscreenRenderWindow(device->getHandle(), kTargetSize, kTargetSize);
    ASSERT_TRUE(device->createDevice(stage)) << device->getError();
    context = device->getContext();
}

// The device closes while the stage it was created on still exists; only then are the two objects
// deleted.
void DeviceEnvironment::TearDown()
{
    device->closeDevice();
    context = nullptr;
    delete stage;
    stage = nullptr;
    delete device;
    device = nullptr;
}

void DeviceTest::SetUp()
{
    ASSERT_NE(ctx(), nullptr);
    ctx()->resetDevice(DeviceEnvironment::stage);
    target = makeTarget();
    // makeTarget has just bound the new texture, so this clears that texture and not the back
    // buffer.
    ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
}

void DeviceTest::TearDown()
{
    // The target is switched away first, so that no texture is disposed while it is still being
    // drawn into.
    ctx()->targetBackBuffer();
    for (QXTexture* texture : textures) {
        texture->dispose();
        delete texture;
    }
    releaseQuad();
}

void DeviceTest::releaseQuad()
{
    delete quadVertices;
    delete quadIndices;
    quadVertices = nullptr;
    quadIndices = nullptr;
}

// Keeps the index buffer, so the next drawQuad makes only a new vertex buffer.
void DeviceTest::releaseQuadVertices()
{
    delete quadVertices;
    quadVertices = nullptr;
}

QXTexture* DeviceTest::makeTarget()
{
    QXTexture* texture = ctx()->createTexture(kTargetSize, kTargetSize, 0, true, false, nullptr);
    ctx()->uploadTexture(texture, nullptr, 0);
    textures.push_back(texture);
    ctx()->targetTexture(texture, true, 0, 0);
    return texture;
}

// The bitmap stays in the fixture's list, so the pointer given to createTexture remains valid
// after this returns.
QXTexture* DeviceTest::makeSolidTexture(uint32_t argb)
{
    bitmaps.emplace_back(new QXBitmapData(1, 1));
    QXBitmapData* pixels = bitmaps.back().get();
    pixels->setPixel(0, 0, argb);
    QXTexture* texture = ctx()->createTexture(1, 1, 0, false, false, pixels);
    textures.push_back(texture);
    return texture;
}

void DeviceTest::drawQuad(QXTexture* texture, float x0, float y0, float x1, float y1, float z, const float color[4],
                          bool pointFilter, int programId)
{
    if (!quadVertices)
        quadVertices = ctx()->createVertexBuffer(4, 5);
    if (!quadIndices) {
        quadIndices = ctx()->createIndexBuffer(6);
        // Two triangles share the diagonal from corner 0 (x0, y0) to corner 2 (x1, y1).
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        quadIndices->upload(indices, 0, 6);
    }
    // Clockwise on screen: front-facing under the default culling.
    const float vertices[20] = {x0, y0, z, 0, 0, x1, y0, z, 1, 0, x1, y1, z, 1, 1, x0, y1, z, 0, 1};
    quadVertices->upload(vertices, 0, 4);
    QXMatrix3D projection = pixelProjection(kTargetSize, kTargetSize);
    const float none[4] = {0, 0, 0, 0};
    ctx()->setDeclaration(QXDeclarationCache::instance()->getDeclaration(20));
    ctx()->bindVertexBuffer(quadVertices, 0);
    ctx()->setProgram(QXProgramCache::instance()->getProgram(programId));
    ctx()->setProgramMatrix(0, CONST_MVP_MATRIX, &projection, 0);
    ctx()->setProgramVectors(0, CONST_ACOLOR, color, 1);
    ctx()->setProgramVectors(1, CONST_ADDCOLOR, none, 1);
    ctx()->bindTexture(0, texture, false, pointFilter);
    ctx()->drawIndexed(quadIndices, 0, -1);
}

QXBitmapData DeviceTest::readBack(QXTexture* renderTarget)
{
    QXBitmapData bitmap;
    ctx()->copyToBitmapData(renderTarget, &bitmap);
    return bitmap;
}

// Maps pixels, with y pointing down, to clip space: x becomes 2x/width - 1 and y becomes 1 -
// 2y/height. With a width of 64, x = 0, 32 and 64 give -1, 0 and 1. The offsets sit in the last
// four values, and z passes through unchanged.
QXMatrix3D pixelProjection(float width, float height)
{
    QXMatrix3D m;
    const float values[16] = {2.0f / width, 0, 0, 0, 0, -2.0f / height, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    for (int i = 0; i < 16; ++i)
        m.m[i] = values[i];
    return m;
}

std::string fixturePath(const std::string& name)
{
    return std::string(QX_BINARY_DIR) + "/fixtures/" + name;
}

// The caller owns the returned array, which is rewound so that reading starts at the first byte.
QXByteArray* byteArrayOf(const std::vector<uint8_t>& bytes)
{
    QXByteArray* array = new QXByteArray();
    array->writeBuff(bytes.data(), static_cast<uint32_t>(bytes.size()));
    array->setPosition(0);
    return array;
}
