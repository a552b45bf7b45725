#pragma once

// Which passes one entity draw runs, from the pass flags of the image being
// made, the renderer's switches and the entity's own state. The entity draw
// fills the inputs from the entity and its parent, asks for the plan, then
// runs the passes in the order the fields are listed, appends the glow
// record and raises the shadow-map update when the plan says so.
struct QXEntityPassInput {
    // Loaded and ready: render chunks present, the frame ready, the mesh
    // present and loaded.
    bool ready = false;
    bool showShadow = false;
    bool showGlow = false;
    bool showGhost = false;
    bool showEdge = false;
    bool drawBody = true;
    bool openReflection = false;
    // The parent's kind (each true for derived kinds too).
    bool parentIsEntity = false;
    bool parentIsAvatar = false;
    bool parentIsParticleSystem = false;
    // The render-state stack entry's alpha.
    float alpha = 1.0f;
};

struct QXEntityPassPlan {
    bool shadowMap = false;
    bool reflection = false;
    bool depth = false;
    bool projectedShadow = false;
    bool ghost = false;
    bool edge = false;
    bool lit = false;
    // Side effects of the normal pass.
    bool glowRecord = false;
    bool requestShadowUpdate = false;
    // Added to the stack's draw calls.
    int drawCalls = 0;

    static QXEntityPassPlan make(const QXEntityPassInput& entity);

    // The alpha the shadow-map and depth passes write: the stack alpha for an
    // outlined entity, half of it otherwise.
    static float passAlpha(const QXEntityPassInput& entity)
    {
        return entity.showEdge ? entity.alpha : entity.alpha * 0.5f;
    }
};
