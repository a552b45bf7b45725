/*
 * Draws images, shapes and grabbed images as indexed triangles through the device context. The
 * three draw functions check the context first, since the helpers use it unchecked, then choose a
 * program, set up the draw, send constants and a matrix, bind buffers and textures, and draw. A
 * plain image may instead go into the context's queue. Masks are drawn ahead of what they mask,
 * through drawShape, which calls itself for a mask's own mask. Draw calls and triangles are
 * counted in the render state stack, which also supplies the alpha.
 */
#include "display/QXDraw2D.h"

#include <algorithm>
#include <cmath>

#include "assets/QXAssets.h"
#include "core/QXPointVector.h"
#include "core/QXScheduler.h"
#include "core/ScriptNumber.h"
#include "display/QXGrabImage.h"
#include "display/QXImage.h"
#include "display/QXInsets.h"
#include "display/QXRenderStateStack.h"
#include "display/QXRenderTexture.h"
#include "display/QXShapeDrawInfo.h"
#include "display/QXStage.h"
#include "render/QXCamera.h"
#include "render/QXContext.h"
#include "render/QXDeclarationCache.h"
#include "render/QXDrawSetup.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXRenderContext.h"
#include "render/QXRenderer.h"
#include "render/QXShaderConstants.h"
#include "render/QXStaticBuffers.h"
#include "render/QXTexture.h"

// Turns a display object into the buffers, kind and colour that drawShape needs. Until one is
// installed, or when it returns false, drawShape draws nothing.
QXShapeDrawInfo::Describer QXShapeDrawInfo::describer = nullptr;

namespace {

constexpr int kVertexStage = 0;
constexpr int kPixelStage = 1;

// The pixel constants of the filters share one vector whose components keep
// what the last writer left; each program reads only the ones set for it.
float sScratch[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// Sends one constant of four floats. The last argument of setProgramVectors counts vectors, not
// floats: 12 floats go out as 3 further down.
void setVector(int stage, int id, float x, float y, float z, float w)
{
    const float data[4] = {x, y, z, w};
    QXContext::instance->setProgramVectors(stage, id, data, 1);
}

void setDeclarationKind(int kind)
{
    QXContext::instance->setDeclaration(QXDeclarationCache::instance()->getDeclaration(kind));
}

QXTexture* namedTexture(const char* name, const char* fallback)
{
    QXAssets* assets = QXAssets::instance;
    if (!assets)
        return nullptr;
    QXObject* found = assets->getTexture(name);
    // The fallback is tried only when the first name finds nothing. An object that is found but is
    // no texture gives null through the cast.
    if (!found && fallback)
        found = assets->getTexture(fallback);
    return dynamic_cast<QXTexture*>(found);
}

// Binding uploads a texture that has lost its device object.
void bindTouched(int sampler, QXTexture* texture, bool wrap)
{
    QXFreeGPUManager::instance()->touch(texture);
    QXContext::instance->bindTexture(sampler, texture, wrap, false);
}

// Unit quad scaled to the size, moved by the pivot (whole pixels) and the
// offset: the steps that follow the world and view matrices.
void placeQuad(QXMatrix3D& m, float offsetX, float offsetY, float pivotX, float pivotY, float w, float h)
{
    // Each step is prepended, so a vertex meets them in reverse: scaled to w by h first, then
    // moved by the pivot, then by the offset. Pivot and offset are therefore in the image's local
    // units, not in multiples of its size.
    if (offsetX != 0.0f || offsetY != 0.0f)
        m.prependTranslation(offsetX, offsetY, 0.0f);
    // Truncation goes toward zero: a width of 101 with a pivot of 0.5 gives -50.5 and moves the
    // quad by -50.
    if (pivotX != 0.0f || pivotY != 0.0f)
        m.prependTranslation(std::trunc(-w * pivotX), std::trunc(-h * pivotY), 0.0f);
    m.prependScale(w, h, 1.0f);
}

float textureRatio(QXTexture* texture, bool horizontal)
{
    QXTexture* base = texture->getBaseTexture();
    int own = horizontal ? texture->width : texture->height;
    int full = base ? (horizontal ? base->width : base->height) : own;
    return full > 0 ? static_cast<float>(own / full) : 1.0f;
}

// What the context's image queue can draw: a plain textured, tinted quad.
bool isBatchable(const QXImage* image)
{
    // The queue is handed a texture, a blend type, a matrix, one colour and two flips. An image
    // that needs more constants, another program or a stencil test has to be drawn alone, so a new
    // image feature of that sort needs its own test here.
    return !image->getMask() && !image->sizeGrid && !image->clipGrid && image->progressX >= 1.0f &&
           image->progressY >= 1.0f && image->getScrollSpeedX() == 0.0f && image->getScrollSpeedY() == 0.0f &&
           image->shaderType != QXImage::SHADER_GRAY && image->addColor.r == 0.0f && image->addColor.g == 0.0f &&
           image->addColor.b == 0.0f;
}

}  // namespace

// Maps stage pixels, y down, to clip space, y up. On an 800 by 600 stage the point (800, 600) is
// shifted to (799.5, 599.5), scaled to (1.99875, -1.99833) and moved to (0.99875, -0.99833). The
// result is a shared static that a later call may rebuild, so callers append it to a matrix of
// their own.
const QXMatrix3D& getViewMatrix2D()
{
    static QXMatrix3D view;
    static int builtWidth = -1;
    static int builtHeight = -1;
    QXStage* stage = QXStage::instance();
    int w = stage ? ScriptNumber::toInteger<int>(stage->getWidth()) : 1;
    int h = stage ? ScriptNumber::toInteger<int>(stage->getHeight()) : 1;
    // A stage without a size counts as one pixel, which keeps the divisions below defined.
    if (w <= 0)
        w = 1;
    if (h <= 0)
        h = 1;
    // The built sizes start at -1, which the clamped sizes can never equal, so the first call
    // builds the matrix.
    if (w != builtWidth || h != builtHeight) {
        view.identity();
        view.appendTranslation(-0.5f, -0.5f, 0.0f);
        view.appendScale(static_cast<float>(2.0 / w), static_cast<float>(-2.0 / h), 1.0f);
        view.appendTranslation(-1.0f, 1.0f, 0.0f);
        builtWidth = w;
        builtHeight = h;
    }
    return view;
}

// The caller's matrix places the image on the stage; the view matrix is appended here. Size, pivot
// and offset are not expected in it, as placeQuad adds them.
void drawImage(QXImage* image, QXRenderStateStack* stack, const QXMatrix3D& matrix)
{
    QXContext* context = QXContext::instance;
    QXTexture* texture = image->texture;
    if (!context || QXRenderer::skipsFlatDraws() || !texture)
        return;
    const float w = image->getWidth();
    const float h = image->getHeight();
    if (w == 0.0f || h == 0.0f)
        return;
    QXVertexBuffer* vertices = image->sizeGrid ? getNineGridVertexBuffer()
                               : image->flipX  ? getQuadFlipXVertexBuffer()
                               : image->flipY  ? getQuadFlipYVertexBuffer()
                                               : getQuadVertexBuffer();
    QXIndexBuffer* indices = image->sizeGrid ? getNineGridIndexBuffer() : getQuadIndexBuffer();
    if (!vertices || !indices)
        return;
    // Counted after the early returns, so an image that draws nothing adds no draw call, while a
    // queued one counts like one drawn alone.
    stack->drawCalls += 1;

    // The context draws queued images before anything else reaches it, so
    // an image drawn alone below keeps its place after them.
    if (context->isImageBatching() && isBatchable(image)) {
        // The queue takes a finished matrix, so it gets the same steps as the single draw below:
        // view, viewport, then placement.
        QXMatrix3D m = matrix;
        m.append(getViewMatrix2D());
        if (QXCamera::isUIPass() && image->followViewport)
            m.append(QXCamera::uiCamera().viewportMatrix());
        placeQuad(m, image->offsetX, image->offsetY, image->pivotX, image->pivotY, w, h);
        const float colour[4] = {image->color.r, image->color.g, image->color.b, stack->current().alpha};
        // The queue may refuse the image; control then falls through to the single draw, which
        // builds its state from the start.
        if (context->queueImage(texture, image->blendType, m, colour, image->flipX, image->flipY)) {
            // Needed here because a queued image does not pass through bindTouched.
            QXFreeGPUManager::instance()->touch(texture);
            stack->triangles += 2;
            return;
        }
    }

    QXDisplayObject* mask = image->getMask();
    if (mask) {
        // Wiped before the mask is drawn, so that what an earlier mask left behind does not count
        // for this image.
        context->clear(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 4);
        drawShape(mask, stack, true);
    }

    const float rx = textureRatio(texture, true);
    const float ry = textureRatio(texture, false);
    const bool gray = image->shaderType == QXImage::SHADER_GRAY;
    const QXInsets* grid = image->sizeGrid;
    const QXClipGrid* clip = image->clipGrid;
    const bool progress = image->progressX < 1.0f || image->progressY < 1.0f;
    const float scrollX = image->getScrollSpeedX();
    const float scrollY = image->getScrollSpeedY();
    const bool scroll = scrollX != 0.0f || scrollY != 0.0f;
    // Order matters where an image has several features: progress wins over scrolling, and
    // scrolling over grid and clip. The constants below are chosen by the same order, so a change
    // to one chain has to be made in the other.
    int program;
    if (progress)
        program = 703;
    else if (scroll)
        program = gray ? 747 : 746;
    else if (grid && clip)
        program = gray ? 745 : 744;
    else if (grid)
        program = gray ? 741 : 740;
    else if (clip)
        program = gray ? 743 : 742;
    else
        program = gray ? 710 : 700;
    setupDraw(program, image->blendType, QXContext::CULL_NONE, false, false, false, false, false);

    // Progress has a single program for gray and plain images, so the gray parameters are sent
    // whatever the shader type.
    if (progress) {
        setVector(kPixelStage, CONST_COLORTEST, 0.5f, 1.0f, image->progressX, image->progressY);
        setGrayParamsConstant();
    } else if (scroll) {
        setFlowTimeConstant(scrollX, scrollY);
    } else if (grid) {
        const float tw = static_cast<float>(texture->width);
        const float th = static_cast<float>(texture->height);
        float v[12];
        if (clip) {
            // With a clip the source insets are fractions of one cell, not of the whole texture.
            // For a 256 pixel wide texture in 4 columns a cell is 64 wide; a left inset of 16 on
            // an image 200 wide gives 16 / 200 = 0.08 on the image and 16 / 64 = 0.25 in the cell.
            // An equal right inset gives 0.92 and 0.75.
            const float cellW = tw / clip->cols, cellH = th / clip->rows;
            const float rows[12] = {1,
                                    1,
                                    1,
                                    1,
                                    grid->left / w,
                                    grid->top / h,
                                    grid->left / cellW,
                                    grid->top / cellH,
                                    1 - grid->right / w,
                                    1 - grid->bottom / h,
                                    1 - grid->right / cellW,
                                    1 - grid->bottom / cellH};
            std::copy(rows, rows + 12, v);
        } else {
            // Without a clip the same four pairs are measured against the whole texture and
            // multiplied by rx and ry. The layout has to match the clipped case, since both go to
            // CONST_SIZE_GRID as three vectors.
            const float rows[12] = {rx,
                                    ry,
                                    rx,
                                    ry,
                                    grid->left * rx / w,
                                    grid->top * ry / h,
                                    grid->left * rx / tw,
                                    grid->top * ry / th,
                                    (1 - grid->right / w) * rx,
                                    (1 - grid->bottom / h) * ry,
                                    (1 - grid->right / tw) * rx,
                                    (1 - grid->bottom / th) * ry};
            std::copy(rows, rows + 12, v);
        }
        context->setProgramVectors(kVertexStage, CONST_SIZE_GRID, v, 3);
    }

    // The three KEEP operations let the image test the stencil without changing it, so the extra
    // cells drawn at the end meet the same mask.
    if (mask)
        context->setStencilOps(3, QXContext::COMPARE_LESS, QXContext::STENCIL_KEEP, QXContext::STENCIL_KEEP,
                               QXContext::STENCIL_KEEP);

    // The alpha is the stack's current one; the image supplies only the red, green and blue of the
    // tint.
    setVector(kVertexStage, CONST_ACOLOR, image->color.r, image->color.g, image->color.b, stack->current().alpha);
    setVector(kPixelStage, CONST_ADDCOLOR, image->addColor.r, image->addColor.g, image->addColor.b, 0.0f);
    if (gray)
        setGrayParamsConstant();
    // Start and size of the shown cell in texture coordinates: column 2 of 4 with rx at 1 starts
    // at 0.5 and is 0.25 wide.
    if (clip)
        setVector(kPixelStage, CONST_UVANIM, clip->col * rx / clip->cols, clip->row * ry / clip->rows, rx / clip->cols,
                  ry / clip->rows);

    QXMatrix3D m = matrix;
    m.append(getViewMatrix2D());
    if (QXCamera::isUIPass() && image->followViewport)
        m.append(QXCamera::uiCamera().viewportMatrix());
    placeQuad(m, image->offsetX, image->offsetY, image->pivotX, image->pivotY, w, h);
    context->setProgramMatrix(kVertexStage, CONST_MVP_MATRIX, &m, 0);

    // A nine-grid vertex buffer goes with its own declaration; the choice must follow the same
    // sizeGrid test that picked the buffers.
    setDeclarationKind(grid ? 21 : 20);
    context->bindVertexBuffer(vertices, 0);
    bindTouched(0, texture, false);
    // A nine-grid is 9 patches of 2 triangles, hence 18.
    stack->triangles += grid ? 18 : 2;
    context->drawIndexed(indices, 0, -1);

    // Further cells of the same clip, as in a row of glyphs. The draw above stands for entry 0, so
    // the loop starts at 1. Program, texture, colour and vertex buffer stay bound from that draw;
    // only the matrix and the cell's texture window are sent again.
    QXPointVector* points = image->getBatchPoints();
    if (points && clip) {
        for (int i = 1; i < points->size(); ++i) {
            const QXPoint* cell = points->get(i);
            QXMatrix3D cellMatrix = matrix;
            cellMatrix.append(getViewMatrix2D());
            // A point holds two unrelated numbers: y is the shift to the right and x the column.
            // Prepended ahead of placeQuad, the shift is in local units and is not multiplied by
            // the width.
            cellMatrix.prependTranslation(cell->y, 0.0f, 0.0f);
            placeQuad(cellMatrix, image->offsetX, image->offsetY, image->pivotX, image->pivotY, w, h);
            context->setProgramMatrix(kVertexStage, CONST_MVP_MATRIX, &cellMatrix, 0);
            // The window spans the full height, so the cells come from a texture of one row. With
            // 10 columns and rx at 1, column 3 covers 0.3 to 0.4.
            setVector(kPixelStage, CONST_UVANIM, cell->x * rx / clip->cols, 0.0f, rx / clip->cols, 1.0f);
            stack->triangles += 2;
            context->drawIndexed(getQuadIndexBuffer(), 0, -1);
        }
    }
}

namespace {

// A mask's own mask is drawn first, and so on down a chain a script may make
// as long as it likes: past this many masks the rest of the chain is left
// out instead of recursed into until the stack overflows.
constexpr int kMostMaskLevels = 64;
// The masks being drawn for the shape drawn now (drawing is the main
// thread's alone).
int sMaskLevels = 0;

}  // namespace

// Draws a described shape with the stack's current matrix, either as visible content or, with
// asMask, as the stencil source for something else. The describer is asked last, only once a draw
// is possible at all.
void drawShape(QXDisplayObject* shape, QXRenderStateStack* stack, bool asMask)
{
    QXContext* context = QXContext::instance;
    QXShapeDrawInfo info;
    if (!context || !shape || QXRenderer::skipsFlatDraws() || !QXShapeDrawInfo::describer ||
        !QXShapeDrawInfo::describer(shape, info))
        return;
    if (info.vertexCount == 0 || info.indexCount == 0 || !info.vertices || !info.indices)
        return;
    int program, declaration;
    // Program and vertex declaration are picked as a pair, because the program reads the layout
    // that the declaration describes. The flat and the 3D form of a kind share both and differ
    // only in the matrix below.
    switch (info.kind) {
    case QXShapeDrawInfo::SHAPE:
    case QXShapeDrawInfo::SHAPE_3D:
        program = 600;
        declaration = 30;
        break;
    case QXShapeDrawInfo::SHAPE_FIXED:
    case QXShapeDrawInfo::SHAPE_FIXED_3D:
        program = 601;
        declaration = 31;
        break;
    case QXShapeDrawInfo::SHAPE_IMAGE:
        program = 310;
        declaration = 32;
        break;
    default:
        // No program and no layout fit an unknown kind: nothing is drawn.
        return;
    }
    stack->drawCalls += 1;
    // A shape that masks itself is drawn unmasked. Longer loops, such as two shapes masking each
    // other, pass this test and are ended by the level limit, where the shape is also drawn
    // unmasked.
    const bool masked = info.mask && info.mask != shape && sMaskLevels < kMostMaskLevels;
    if (masked) {
        context->clear(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 4);
        // The count covers just the nested call and is taken back afterwards, so siblings drawn
        // later start from the same level.
        ++sMaskLevels;
        drawShape(info.mask, stack, true);
        --sMaskLevels;
    }
    QXFreeGPUManager::instance()->touch(info.resource);
    const bool shapeImage = info.kind == QXShapeDrawInfo::SHAPE_IMAGE;
    if (!setupDraw(program, QXRenderContext::BLEND_NORMAL, QXContext::CULL_NONE, false, shapeImage, asMask, asMask,
                   false))
        return;
    // Flat kinds are in stage pixels and take the 2D view; the others are in world space and take
    // the render camera's view and projection.
    QXMatrix3D m = stack->current().matrix;
    if (info.kind == QXShapeDrawInfo::SHAPE || info.kind == QXShapeDrawInfo::SHAPE_FIXED)
        m.append(getViewMatrix2D());
    else
        m.append(QXCamera::getRenderCamera().viewProjectionMatrix());
    context->setProgramMatrix(kVertexStage, CONST_MVP_MATRIX, &m, 0);
    if (info.kind == QXShapeDrawInfo::SHAPE_FIXED || info.kind == QXShapeDrawInfo::SHAPE_FIXED_3D) {
        QXStage* stage = QXStage::instance();
        // Clip space is 2 units wide, so 2 / width is the size of one pixel in it: 0.0025 on a
        // stage 800 wide. A missing or empty stage counts as 1 to avoid dividing by zero.
        float sw = stage && stage->getWidth() > 0 ? stage->getWidth() : 1.0f;
        float sh = stage && stage->getHeight() > 0 ? stage->getHeight() : 1.0f;
        setVector(kVertexStage, CONST_SCREEN_SCALE, 2.0f / sw, 2.0f / sh, 0.0f, 0.0f);
    }
    if (masked)
        context->setStencilOps(3, QXContext::COMPARE_LESS, QXContext::STENCIL_KEEP, QXContext::STENCIL_KEEP,
                               QXContext::STENCIL_KEEP);
    setDeclarationKind(declaration);
    context->bindVertexBuffer(info.vertices, 0);
    // A mask is drawn for its stencil and not for its colour, so it goes out with alpha 0 whatever
    // the stack holds.
    setVector(kVertexStage, CONST_ACOLOR, info.color.r, info.color.g, info.color.b,
              asMask ? 0.0f : stack->current().alpha);
    // An image shape without a texture samples the white one, which leaves the tint as its colour.
    if (shapeImage)
        bindTouched(0, info.texture ? info.texture : namedTexture("tex_white", nullptr), true);
    // The describer counts indices, but the statistics and drawIndexed take triangles: 36 indices
    // make 12.
    stack->triangles += info.indexCount / 3;
    context->drawIndexed(info.indices, 0, info.indexCount / 3);
}

// Sends the warp's strength and two drifting offsets. Each runs from 0 to 0.2, since a sine plus 1
// lies between 0 and 2; at time 0 they are 0.1 and 0.2. Sine and cosine are a quarter turn apart,
// so the pair moves in a circle. Without a scheduler the time stays 0 and the warp stands still.
// The context must exist.
void setWarpParams(bool strong)
{
    QXScheduler* scheduler = QXScheduler::instance();
    const float t = scheduler ? scheduler->getRunningTime() / 1000.0f : 0.0f;
    setVector(kPixelStage, CONST_WARP_PARAMS, strong ? 0.1f : 0.01f, 0.5f, (std::sin(t) + 1.0f) * 0.1f,
              (std::cos(t) + 1.0f) * 0.1f);
}

void drawGrabImage(QXGrabImage* image, QXRenderStateStack* stack)
{
    QXContext* context = QXContext::instance;
    QXTexture* texture = image->texture;
    if (!context || QXRenderer::skipsFlatDraws() || !texture)
        return;
    const float w = image->getWidth();
    const float h = image->getHeight();
    QXVertexBuffer* vertices = getQuadVertexBuffer();
    QXIndexBuffer* indices = getQuadIndexBuffer();
    if (w == 0.0f || h == 0.0f || !vertices || !indices)
        return;
    stack->drawCalls += 1;
    // Bloom and depth blur are mixed in on pass 0 only; the other passes prepare or carry the
    // image without them.
    const bool bloom = image->postBloom && image->postPass == 0;
    const bool depth = image->postDepthBlur && image->postPass == 0;
    QXTexture* base = texture->getBaseTexture();
    // Blur offsets are in texture coordinates, so one pixel is 1 / size of the base texture, not
    // of the region shown from it. A missing base counts as size 1.
    const float baseW = base && base->width > 0 ? static_cast<float>(base->width) : 1.0f;
    const float baseH = base && base->height > 0 ? static_cast<float>(base->height) : 1.0f;
    // Each filter has a plain, a bloom and a depth variant, 10 apart: blur is 711, 721 with bloom
    // and 731 with depth. Depth wins when both are on.
    const auto pick = [depth, bloom](int plain) { return depth ? plain + 20 : bloom ? plain + 10 : plain; };
    const int shader = image->shaderType;
    int program;
    bool warp = false;
    // Passes 2 and 3 are tested first because they replace the image's own filter, whatever its
    // shader type says. A warp without a request falls through to the unfiltered programs at the
    // end.
    if ((image->postBloom || image->postDepthBlur) && (image->postPass == 2 || image->postPass == 3))
        program = image->postPass == 2 ? 715 : 716;
    else if (shader == QXImage::SHADER_GRAY)
        program = pick(710);
    else if (shader == QXImage::SHADER_BLUR)
        program = pick(711);
    else if (shader == QXImage::SHADER_MOTIONBLUR)
        program = pick(714);
    else if (shader == QXImage::SHADER_WARP && QXRenderer::sWarpRequest)
        program = pick(712), warp = true;
    else if (shader == QXImage::SHADER_WARPALL)
        program = pick(713), warp = true;
    else
        program = depth ? 718 : bloom ? 717 : 700;

    setupDraw(program, QXRenderContext::BLEND_REPLACE, QXContext::CULL_NONE, false, false, false, false, false);
    // Tested by program and not by shader type, since in these passes the image still carries the
    // type of its final filter.
    if (program == 715 || program == 716) {
        setVector(kPixelStage, CONST_GAUSSIAN_OFFSET, 1.0f / baseW, 1.0f / baseH, 0.0f, 1.0f);
        // The weights sum to 1 when the first counts once and the other seven twice, as for a
        // centre with seven neighbours on each side: 0.1061154 + 2 * 0.4469423 = 1. Keep that sum
        // when changing them, or the blur brightens or darkens the image.
        static const float kernel[8] = {0.1061154f, 0.1028506f, 0.0936465f, 0.0801001f,
                                        0.0643622f, 0.0485832f, 0.0344506f, 0.0229491f};
        context->setProgramVectors(kPixelStage, CONST_GAUSSIAN_PARAMS, kernel, 2);
    } else if (shader == QXImage::SHADER_GRAY) {
        setGrayParamsConstant();
    } else if (shader == QXImage::SHADER_BLUR) {
        // The step is 1.5 pixels: about 0.00146 for a base 1024 wide. Motion blur below steps 10
        // pixels, about 0.0098.
        sScratch[0] = 1.5f / baseW;
        sScratch[1] = 1.5f / baseH;
        context->setProgramVectors(kPixelStage, CONST_BLUR_OFFSET, sScratch, 1);
    } else if (shader == QXImage::SHADER_MOTIONBLUR) {
        sScratch[0] = 10.0f / baseW;
        sScratch[1] = 10.0f / baseH;
        context->setProgramVectors(kPixelStage, CONST_BLUR_OFFSET, sScratch, 1);
        sScratch[0] = 0.5f;
        sScratch[1] = 0.5f;
        context->setProgramVectors(kPixelStage, CONST_MOTIONBLUR_OFFSET, sScratch, 1);
    } else if (warp) {
        // Sampler 0 is left for the image itself, 1 holds the noise, and 2 and 3 the bloom and
        // depth textures, so warp can be combined with either.
        bindTouched(1, namedTexture("tex_noise", "tex_white"), true);
        setWarpParams(false);
    }
    if (bloom || depth) {
        // With both effects on, the depth program runs with the bloom strength of 0.5; with depth
        // alone the strength is 0.
        const float strength = bloom ? 0.5f : 0.0f;
        setVector(kPixelStage, CONST_BLOOM_COLOR, 1.0f, 1.0f, 1.0f, strength);
        setVector(kPixelStage, CONST_BLOOM_PARAMS, 1.0f, 1.0f, 1.0f, strength);
        bindTouched(2, image->pingTexture, false);
        // The second texture may be absent, and the depth offset is then not sent. Its pixel size
        // is taken from its own base, which need not match the image's.
        if (depth && image->pongTexture) {
            bindTouched(3, image->pongTexture, false);
            QXTexture* pongBase = image->pongTexture->getBaseTexture();
            const float pw = pongBase && pongBase->width > 0 ? static_cast<float>(pongBase->width) : 1.0f;
            const float ph = pongBase && pongBase->height > 0 ? static_cast<float>(pongBase->height) : 1.0f;
            sScratch[0] = 1.0f / pw;
            sScratch[1] = 1.0f / ph;
            sScratch[2] = 0.2f;
            context->setProgramVectors(kPixelStage, CONST_DEPTH_OFFSET, sScratch, 1);
        }
    }
    setVector(kVertexStage, CONST_ACOLOR, image->color.r, image->color.g, image->color.b, stack->current().alpha);
    setVector(kPixelStage, CONST_ADDCOLOR, image->addColor.r, image->addColor.g, image->addColor.b, 0.0f);

    // The position comes from the matrix stored in the image, not from the stack, which
    // contributes only its alpha here.
    QXMatrix3D m = image->matrix;
    m.append(getViewMatrix2D());
    placeQuad(m, image->offsetX, image->offsetY, image->pivotX, image->pivotY, w, h);
    context->setProgramMatrix(kVertexStage, CONST_MVP_MATRIX, &m, 0);
    setDeclarationKind(20);
    context->bindVertexBuffer(vertices, 0);
    bindTouched(0, texture, false);
    stack->triangles += 2;
    context->drawIndexed(indices, 0, -1);
}
