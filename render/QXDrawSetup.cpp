#include "render/QXDrawSetup.h"

#include "render/QXContext.h"
#include "render/QXProgramCache.h"
#include "render/QXRenderContext.h"

QXProgram* setupDraw(int programId, int blendKind, int cull, bool depthWrite, bool depthTest, bool stencilTest,
                     bool stencilWrite, bool depthBias)
{
    QXContext* context = QXContext::instance;
    if (!context)
        return nullptr;
    QXProgramCache* programs = QXProgramCache::instance();
    const unsigned flags = (depthWrite ? 1u : 0u) | (depthTest ? 2u : 0u) | (stencilTest ? 4u : 0u) |
                           (stencilWrite ? 8u : 0u) | (depthBias ? 16u : 0u);
    QXDrawSetupKey key(programId, blendKind, cull, flags, programs->generation());
    // Most draws repeat the set-up of the one before.
    if (context->drawSetupInForce(key))
        return context->drawSetupProgram();
    // A variant id binds the library program, drawn in the variant's form.
    const int variant = programId & kProgramVariantBits;
    QXProgram* program = programs->getProgram(programId & ~kProgramVariantBits);
    context->setProgram(program, variant && program ? programs->getProgram(programId) : program);
    context->setCullMode(cull);
    context->setDepthTest(depthWrite, depthTest ? QXContext::COMPARE_LESS : QXContext::COMPARE_ALWAYS);
    if (depthBias)
        context->setDepthBias(1.0f, -0.001f);
    else
        context->setDepthBias(0.0f, 0.0f);
    switch (blendKind) {
    case QXRenderContext::BLEND_NORMAL:
        context->setBlendMode(QXContext::BLEND_SRC_ALPHA, QXContext::BLEND_INV_SRC_ALPHA);
        break;
    case QXRenderContext::BLEND_ADD:
        context->setBlendMode(QXContext::BLEND_SRC_ALPHA, QXContext::BLEND_ONE);
        break;
    case QXRenderContext::BLEND_MUL:
        context->setBlendMode(QXContext::BLEND_DEST_COLOR, QXContext::BLEND_ZERO);
        break;
    default:
        context->setBlendMode(QXContext::BLEND_ONE, QXContext::BLEND_ZERO);
        break;
    }
    // The reference stays 0: a tested draw passes only where no mask has
    // raised the stencil yet.
    context->setStencilOps(3, stencilTest ? QXContext::COMPARE_EQUAL : QXContext::COMPARE_ALWAYS,
                           stencilWrite ? QXContext::STENCIL_INCR_WRAP : QXContext::STENCIL_KEEP,
                           QXContext::STENCIL_KEEP, QXContext::STENCIL_KEEP);
    // A missing program is asked for again next time: it may compile once
    // a device exists.
    if (program) {
        key.program = program;
        context->rememberDrawSetup(key);
    }
    return program;
}
