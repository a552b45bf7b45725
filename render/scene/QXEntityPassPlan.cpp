/*
 * Turns the renderer's pass flags and one entity's inputs into the set of passes that entity
 * draws. The special passes are tried in a fixed order, shadow map, reflection, then depth, and
 * the first one raised answers alone and returns, so the normal set is filled only when none of
 * the three is up. A plan returned with its defaults draws nothing.
 */
#include "render/scene/QXEntityPassPlan.h"

#include "render/QXCamera.h"
#include "render/QXRenderer.h"

namespace {

// Characters cast through the blob shadow while simple shadows are on: their
// parts stay out of the shadow map.
bool castsIntoShadowMap(const QXEntityPassInput& entity)
{
    return QXRenderer::sOpenShadowMap && entity.showShadow && !(QXRenderer::sSimpleShadow && entity.parentIsEntity);
}

}  // namespace

QXEntityPassPlan QXEntityPassPlan::make(const QXEntityPassInput& entity)
{
    QXEntityPassPlan plan;
    if (QXRenderer::sDrawingMask && !entity.parentIsParticleSystem)
        return plan;
    if (!entity.ready)
        return plan;
    const bool halfVisible = entity.alpha >= 0.5f;
    if (QXRenderer::sShadowMapPass) {
        // The draw call is counted by eligibility, not by alpha: at alpha 0.4 the plan has
        // drawCalls 1 with shadowMap false.
        if (castsIntoShadowMap(entity)) {
            plan.drawCalls = 1;
            plan.shadowMap = halfVisible;
        }
        return plan;
    }
    if (QXRenderer::sReflectionPass) {
        if (QXRenderer::sOpenReflectionMap && (entity.openReflection || entity.parentIsAvatar)) {
            plan.drawCalls = 1;
            plan.reflection = halfVisible;
        }
        return plan;
    }
    if (QXRenderer::sDepthPass) {
        plan.drawCalls = 1;
        plan.depth = true;
        return plan;
    }
    if (QXRenderer::sGlowPass && (entity.showGlow || entity.parentIsEntity || entity.parentIsParticleSystem))
        return plan;
    plan.drawCalls = 1;
    plan.glowRecord = entity.showGlow;
    plan.requestShadowUpdate = castsIntoShadowMap(entity);
    plan.projectedShadow = entity.showShadow && !QXRenderer::sSimpleShadow &&
                           (!QXRenderer::sOpenShadowMap || QXCamera::isUIPass()) && entity.parentIsEntity;
    plan.ghost = entity.showGhost;
    plan.edge = entity.showEdge && !QXRenderer::sSimpleEdge;
    plan.lit = entity.drawBody;
    return plan;
}
