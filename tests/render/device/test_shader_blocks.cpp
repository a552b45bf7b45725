// The shader blocks that no program of the library uses yet (the mesh,
// terrain, water and foliage families will), each composed into a program,
// compiled and linked on the device, checked for the uniforms it reads and
// drawn with uniforms whose result is worked out by hand.
#include "ShaderBlockHarness.h"

#include <stdexcept>

#include "render/QXShaderConstants.h"
#include "render/QXTexture.h"
#include "render/QXVertexBuffer.h"
#include "render/shaders/FilterBlocks.h"
#include "render/shaders/PixelBlocks.h"
#include "render/shaders/VertexBlocks.h"

TEST_F(ShaderBlocksTest, DistanceThenVerticalFogMixTowardsTheirColoursAndFogOffLeavesNone)
{
    ProgramComposer program;
    plainVertexStage(program);
    VertexBlocks::worldPosition(program);
    PixelBlocks::start(program, "vec2", "vUV");
    PixelBlocks::base(program);
    PixelBlocks::diffuse(program);
    PixelBlocks::fogFactor(program);
    PixelBlocks::verticalFogFactor(program);
    PixelBlocks::applyFog(program);
    PixelBlocks::applyVerticalFog(program);
    PixelBlocks::finish(program);
    build(program, {"mvpMatrix", "acolor", "worldMatrix", "texture0", "cameraPos", "fogParams", "fogColor",
                    "vfogParams", "vfogColor"});

    const float colour[4] = {0.2f, 0.4f, 0.8f, 1.0f};
    vertexVectors(CONST_ACOLOR, colour);
    // 30 units from the camera at height 0.
    vertexMatrix(CONST_WORLD_MATRIX, toPoint(30, 0, 0));
    pixelVector(CONST_CAMERA_POS, 0, 0, 0, 0);
    pixelVector(CONST_FOG_COLOR, 1, 0, 0, 0);
    pixelVector(CONST_VFOG_COLOR, 0, 0, 1, 0);
    pixelVector(CONST_VFOG_PARAMS, 0, 20, 40, 1);
    // Fog from 10 over 80: a quarter at 30.
    pixelVector(CONST_FOG_PARAMS, 10, 0, 80, 1);
    draw({0, 0, 32, 64}, flat);
    // The setter's fog-off values, whatever y held before.
    pixelVector(CONST_FOG_PARAMS, 10, 7, 80, 1);
    setFogParamsConstant(true);
    draw({32, 0, 64, 64}, flat);

    QXBitmapData shot = readBack(target);
    // (0.2, 0.4, 0.8) a quarter to red is (0.4, 0.3, 0.6), then half to blue.
    expectColour(shot, 10, 30, 51, 38, 204);
    // Unfogged, then half to blue: (0.1, 0.2, 0.9).
    expectColour(shot, 50, 30, 26, 51, 230);
}

TEST_F(ShaderBlocksTest, LampAddsToTheDirectionalLightWithinItsRangeOnly)
{
    ProgramComposer program;
    plainVertexStage(program);
    VertexBlocks::worldNormal(program, 2);
    VertexBlocks::worldPosition(program);
    PixelBlocks::start(program, "vec2", "vUV");
    PixelBlocks::base(program);
    PixelBlocks::diffuse(program);
    PixelBlocks::directionalLight(program);
    PixelBlocks::lamp(program);
    PixelBlocks::applyLight(program);
    PixelBlocks::finish(program);
    build(program, {"mvpMatrix", "acolor", "worldMatrix", "texture0", "lightDir", "lightDiffuse", "lightAmbient",
                    "lampPos", "lampColor"});

    const float colour[4] = {1, 1, 1, 1};
    vertexVectors(CONST_ACOLOR, colour);
    // Keeps the normal's z, puts every point at (5, 5, 0).
    vertexMatrix(CONST_WORLD_MATRIX, rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 5, 5, 0, 1}));
    pixelVector(CONST_LIGHT_DIR, 0, 0, 1, 0);
    pixelVector(CONST_LIGHT_DIFFUSE, 0.5f, 0.5f, 0.5f, 0);
    pixelVector(CONST_LIGHT_AMBIENT, 0.1f, 0.1f, 0.1f, 0);
    pixelVector(CONST_LAMP_COLOR, 0.2f, 0, 0, 0);
    // Three units away with a range of 12: three quarters of the lamp.
    pixelVector(CONST_LAMP_POS, 8, 5, 0, 12);
    draw({0, 0, 32, 64}, flat);
    pixelVector(CONST_LAMP_POS, 8, 5, 0, 2);
    draw({32, 0, 64, 64}, flat);

    QXBitmapData shot = readBack(target);
    expectColour(shot, 10, 30, 191, 153, 153);
    expectColour(shot, 50, 30, 153, 153, 153);
}

TEST_F(ShaderBlocksTest, AlphaTestKeepsHalfAlphaAndDropsLess)
{
    ProgramComposer program;
    plainVertexStage(program);
    PixelBlocks::start(program, "vec2", "vUV");
    PixelBlocks::base(program);
    PixelBlocks::alphaTest(program);
    PixelBlocks::diffuse(program);
    PixelBlocks::finish(program);
    build(program, {"mvpMatrix", "acolor", "texture0"});

    bitmaps.emplace_back(new QXBitmapData(2, 1));
    bitmaps.back()->setPixel(0, 0, 0x80FFFFFFu);
    bitmaps.back()->setPixel(1, 0, 0x7FFFFFFFu);
    QXTexture* halves = ctx()->createTexture(2, 1, 0, false, false, bitmaps.back().get());
    textures.push_back(halves);
    const float colour[4] = {1, 1, 1, 1};
    vertexVectors(CONST_ACOLOR, colour);
    draw({0, 0, 64, 64}, flat, halves);

    QXBitmapData shot = readBack(target);
    expectColour(shot, 10, 30, 255, 255, 255);
    expectColour(shot, 50, 30, 0, 0, 0);
}

TEST_F(ShaderBlocksTest, SkinningFormsPlaceAVertexAlikeAndKeepTheWeightSumAsW)
{
    // Bone at row 0 moves 16 right, bone at row 3 moves 16 down.
    const float bones[24] = {1, 0, 0, 16, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 16, 0, 0, 1, 0};
    const float colour[4] = {1, 1, 1, 1};
    BlockVertex halfEach = flat;
    halfEach.indices[1] = 3;
    halfEach.weights[0] = halfEach.weights[1] = 0.5f;
    // Weights summing to a half: the point is halved and so is its w.
    BlockVertex halfWeight = halfEach;
    halfWeight.weights[0] = halfWeight.weights[1] = 0.25f;
    BlockVertex rowThree = flat;
    rowThree.bone = 3;

    struct Form {
        const char* name;
        ProgramComposer::Skinning skinning;
    };
    const Form forms[] = {{"position form", ProgramComposer::SKIN_POSITION},
                          {"matrix form", ProgramComposer::SKIN_MATRIX},
                          {"one bone", ProgramComposer::SKIN_ONE_BONE}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
        ProgramComposer program;
        VertexBlocks::modelPosition(program);
        if (form.skinning == ProgramComposer::SKIN_ONE_BONE)
            VertexBlocks::skinOneBone(program);
        else
            VertexBlocks::skinFourBones(program, form.skinning == ProgramComposer::SKIN_MATRIX);
        VertexBlocks::transform(program);
        VertexBlocks::diffuse(program, -1, false);
        // P1 carries the bone row in z here, so it is a vec3 for every form.
        program.vs.input(1, "vec3");
        program.varying("vec2", "vUV");
        program.vs.line("vUV = POSITION1.xy;");
        PixelBlocks::start(program, "vec2", "vUV");
        PixelBlocks::base(program);
        PixelBlocks::diffuse(program);
        PixelBlocks::finish(program);
        build(program, {"mvpMatrix", "acolor", "boneMatrices", "texture0"});
        vertexVectors(CONST_ACOLOR, colour);
        vertexVectors(CONST_BONE_MATRICES, bones, 6);
        if (form.skinning == ProgramComposer::SKIN_ONE_BONE) {
            draw({0, 0, 16, 16}, rowThree);
            QXBitmapData shot = readBack(target);
            expectColour(shot, 8, 20, 255, 255, 255);
            expectColour(shot, 8, 12, 0, 0, 0);
            continue;
        }
        draw({0, 0, 16, 16}, halfEach);
        draw({32, 32, 48, 48}, halfWeight);
        QXBitmapData shot = readBack(target);
        // Half of each bone: 8 right and 8 down.
        expectColour(shot, 9, 9, 255, 255, 255);
        expectColour(shot, 23, 23, 255, 255, 255);
        expectColour(shot, 6, 6, 0, 0, 0);
        expectColour(shot, 25, 12, 0, 0, 0);
        expectColour(shot, 41, 41, 255, 255, 255);
        expectColour(shot, 55, 55, 255, 255, 255);
        expectColour(shot, 39, 39, 0, 0, 0);
    }
}

TEST_F(ShaderBlocksTest, MatrixSkinningTurnsTheNormalAndThePositionFormRefusesOne)
{
    ProgramComposer program;
    VertexBlocks::modelPosition(program);
    VertexBlocks::skinFourBones(program, true);
    VertexBlocks::transform(program);
    VertexBlocks::passUV(program, "vec2");
    VertexBlocks::diffuse(program, -1, false);
    VertexBlocks::worldNormal(program, 2);
    PixelBlocks::start(program, "vec2", "vUV");
    PixelBlocks::base(program);
    PixelBlocks::diffuse(program);
    PixelBlocks::directionalLight(program);
    PixelBlocks::applyLight(program);
    PixelBlocks::finish(program);
    build(program, {"mvpMatrix", "acolor", "boneMatrices", "worldMatrix", "texture0", "lightDir", "lightDiffuse",
                    "lightAmbient"});

    // The bone turns z into x (and x into -z): the normal (0, 0, 1) faces
    // the light along x once turned. The quad is given in z, so it lands in
    // x on screen at depth 0.
    const float bone[12] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0};
    const float colour[4] = {1, 1, 1, 1};
    vertexVectors(CONST_ACOLOR, colour);
    vertexVectors(CONST_BONE_MATRICES, bone, 3);
    vertexMatrix(CONST_WORLD_MATRIX, QXMatrix3D());
    pixelVector(CONST_LIGHT_DIR, 1, 0, 0, 0);
    pixelVector(CONST_LIGHT_DIFFUSE, 0.5f, 0.5f, 0.5f, 0);
    pixelVector(CONST_LIGHT_AMBIENT, 0.1f, 0.1f, 0.1f, 0);
    BlockVertex turned = flat;
    turned.weights[0] = 1;
    const float corners[4][4] = {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 64, 1, 1}, {0, 64, 0, 1}};
    const float depthAsX[4] = {0, 64, 64, 0};
    BlockVertex quad[4];
    for (int i = 0; i < 4; ++i) {
        quad[i] = turned;
        quad[i].x = corners[i][0];
        quad[i].y = corners[i][1];
        quad[i].z = depthAsX[i];
        quad[i].u = corners[i][2];
        quad[i].v = corners[i][3];
    }
    vertices->upload(reinterpret_cast<const float*>(quad), 0, 4);
    ctx()->setDeclaration(declaration);
    ctx()->bindVertexBuffer(vertices, 0);
    ctx()->bindTexture(0, white, false, true);
    ctx()->drawIndexed(indices, 0, -1);

    QXBitmapData shot = readBack(target);
    expectColour(shot, 32, 32, 153, 153, 153);

    ProgramComposer positionForm;
    VertexBlocks::modelPosition(positionForm);
    VertexBlocks::skinFourBones(positionForm, false);
    EXPECT_THROW(VertexBlocks::worldNormal(positionForm, 2), std::logic_error);
}

TEST_F(ShaderBlocksTest, ShadowReceivingDarkensWhereTheMapHoldsANearerDepth)
{
    ProgramComposer program;
    plainVertexStage(program);
    VertexBlocks::shadowPosition(program);
    PixelBlocks::start(program, "vec2", "vUV");
    PixelBlocks::base(program);
    PixelBlocks::diffuse(program);
    PixelBlocks::shadowReceiving(program, 5);
    PixelBlocks::finish(program);
    build(program, {"mvpMatrix", "acolor", "shadowMatrix", "texture0", "texture5", "shadowParams", "shadowColor"});

    // Each channel a quarter: the depth written is one, scaled by w to a half.
    QXTexture* map = makeSolidTexture(0x40404040u);
    ctx()->bindTexture(5, map, false, true);
    const float colour[4] = {1, 1, 1, 1};
    vertexVectors(CONST_ACOLOR, colour);
    pixelVector(CONST_SHADOW_PARAMS, 0.01f, 0.01f, 0.2f, 0.5f);
    pixelVector(CONST_SHADOW_COLOR, 0.4f, 0.2f, 0.6f, 0);
    vertexMatrix(CONST_SHADOW_MATRIX, toPoint(0, 0, 0.3f));
    draw({0, 0, 32, 64}, flat);
    vertexMatrix(CONST_SHADOW_MATRIX, toPoint(0, 0, 0.7f));
    draw({32, 0, 64, 64}, flat);

    QXBitmapData shot = readBack(target);
    expectColour(shot, 10, 30, 255, 255, 255);
    expectColour(shot, 50, 30, 102, 51, 153);
}
