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
    QXProgram* program = QXProgramCache::instance()->getProgram(programId);
    context->setProgram(program);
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
    return program;
}
