-- Particles and effects:
--  * a fountain: a ring emitter throws sparks upward, a linear force pulls
--    them back and a colour fader turns them from yellow to a fading red;
--  * a burst: an effect of two particle systems that flies to where the
--    mouse clicks (or across the screen on its own), and plays again;
--  * an effect bound to a bone: sparks that follow the tip of the waving
--    arm, in the 3D scene.
-- Every picture is images/spark.png, so the effects need no effect files;
-- a game would usually load them (QXEffectSystem:setEffect) from files its
-- editor saved.
-- Particles live in the 3D scene. Here the scene camera looks at the page
-- from the front, orthographic, one unit a pixel: x is the window's x, z is
-- up (the window's y turned over), so a point of the window is (x, 0, -y).

-- A spray of particles of one colour thrown along a direction.
local function spray(page, name, r, g, b, dx, dy, dz, speed, size)
    local system = QXParticleSystemRender:new()
    system:setName(name)
    -- A system holds at most 30 particles (more and it shows none).
    system.quota = 20
    system.time_to_live_min = 0.4
    system.time_to_live_max = 0.9
    system.mBlendAdditive = true
    page:withTexture("images/spark.png", function(texture) system:setTexture(texture) end)
    local emitter = QXParticleSystem:createEmitter("point")
    emitter.direction = QXVector3(dx, dy, dz)
    emitter.angle_max = 30
    emitter.velocity_min = speed
    emitter.velocity_max = speed * 2
    emitter.particle_width_min = size
    emitter.particle_width_max = size * 1.8
    emitter.equal_width_height = true
    emitter.emission_rate = 40
    emitter.emission_forever = true
    emitter.colour_range_start = QXColor(r, g, b, 1)
    emitter.colour_range_end = QXColor(r, g, b, 1)
    system.emitter = emitter
    return system
end

-- A keyed affector: one key at the start of a particle's life, one at its end.
local function keyed(affector, kind, set)
    for _, time in ipairs({0, 1}) do
        affector:addController((QXParticleSystem:createController(kind)))
        local key = affector.getControllerAt(affector, affector:getControllerCount() - 1)
        key.time = time
        set(key)
    end
    return affector
end

local function fountain(page, x, y)
    local system = QXParticleSystemRender:new()
    system.quota = 30
    system.time_to_live_min = 0.8
    system.time_to_live_max = 1.6
    system.mBlendAdditive = true
    page:withTexture("images/spark.png", function(texture) system:setTexture(texture) end)
    local ring = QXRingEmitter:createObj()
    ring.width, ring.height, ring.depth = 40, 40, 0
    ring.direction = QXVector3(0, 0, 1)
    ring.velocity_min, ring.velocity_max = 320, 420
    ring.angle_max = 25
    ring.particle_width_min, ring.particle_width_max = 16, 26
    ring.equal_width_height = true
    ring.emission_rate = 45
    ring.emission_forever = true
    ring.colour_range_start = QXColor(1, 0.95, 0.4, 1)
    ring.colour_range_end = QXColor(1, 0.8, 0.2, 1)
    system.emitter = ring
    -- Gravity: a force pulling down (-z).
    system:addAffector(keyed(QXLinearForceAffector:createObj(), "linear_force", function(key)
        key.force_vector = QXVector3(0, 0, -1)
        key.force_min, key.force_max = 9, 10
    end))
    system:addAffector(keyed(QXColourFaderAffector:createObj(), "colour_fader", function(key)
        key.red_min, key.red_max = 0, 0
        key.green_min, key.green_max = -0.9, -0.6
        key.blue_min, key.blue_max = -0.2, -0.1
        key.alpha_min, key.alpha_max = -0.8, -0.6
    end))
    system:setPosition(x, 0, -y)
    system:initTotalParticles(30)
    page.front:addChild(system)
end

local function burst(page, fromX, fromY, toX, toY)
    local effect = page:keep(QXEffectSystem:new())
    effect:addParticleSystem(spray(page, "trail", 1, 0.6, 0.1, -1, 0, 0, 60, 14))
    effect:addParticleSystem(spray(page, "glow", 0.3, 0.6, 1, 0, 0, 1, 60, 14))
    effect.mDuration = 2
    page.front:addChild(effect)
    local target = {x = toX, y = toY}
    local function fly()
        effect:setPosition(fromX, 0, -fromY)
        effect:replay()
        effect:moveToTarget(QXVector3(target.x, 0, -target.y), nil, 2)
    end
    -- A played-out effect stops (pauses); the next frame sends it again.
    page:everyFrame(function()
        if effect.mPause then
            fly()
        end
    end)
    page:onClick(function(e)
        if e:getStageY() > page.TOP and e:getStageX() < 520 then
            target.x, target.y = e:getStageX(), e:getStageY()
            fly()
        end
    end)
    fly()
end

local function boundToBone(page)
    QXRenderContext:setLightDirection(0.5, 0.6, -0.6)
    -- The arm, two units long, made 110 pixels a unit.
    local arm = page:keep(QXEntity:new())
    arm:setMesh("models/arm.mesh")
    arm:setLighting(true)
    arm:setPosition(560, 0, -330)
    arm:setScale(110, 110, 110)
    -- Stood up, so that the wave swings across the window.
    arm:setRotationX(90)
    page.back:addChild(arm)
    -- Animations can be chosen once the model's animation set is in.
    local waving = false
    page:everyFrame(function()
        if not waving and arm:getAnimSet() then
            waving = true
            arm:setAnimName("wave", "wave")
        end
    end)
    -- A holder at the tip, on the forearm's bone: an entity bound to a bone
    -- of its parent entity follows that bone as it moves. Bones are named
    -- without the skeleton file's "link." prefix ("elbow").
    local holder = page:keep(QXEntity:new())
    holder:setPosition(2, 0, 1.2)
    holder:setBindParent(arm, "elbow")
    -- The sparks ride on the holder. Particle sizes are whole units, so the
    -- effect takes back the arm's scale and counts in pixels again.
    local sparks = page:keep(QXEffectSystem:new())
    sparks:addParticleSystem(spray(page, "tip", 1, 0.85, 0.3, 0, 0, 1, 50, 14))
    sparks:setScale(1 / 110, 1 / 110, 1 / 110)
    holder:addChild(sparks)
    sparks:replay()
    page.sparks, page.arm = sparks, arm
end

return {
    tab = "Effects",
    title = "Particles and effects",
    summary = "a fountain, a burst, an effect on a bone",
    caption = "Particles: a fountain with forces and a colour fade; a burst that flies to where you click; sparks on a bone.",
    classes = {"QXParticleSystemRender", "QXRingEmitter", "QXLinearForceAffector", "QXColourFaderAffector",
               "QXEffectSystem", "QXEntity"},
    enter = function(page)
        local camera = QXRenderContext.sCamera
        camera:ortho(page.WIDTH, page.HEIGHT, 1, 4000)
        camera:lookAt(page.WIDTH / 2, -1000, -page.HEIGHT / 2, page.WIDTH / 2, 0, -page.HEIGHT / 2, QXVector3.Z_AXIS)
        page:text(page.ui, "Fountain", 100, 70, 14, 0xFFE080, true)
        fountain(page, 140, 470)
        page:text(page.ui, "Burst: click to send it", 300, 70, 14, 0xFFE080, true)
        burst(page, 260, 200, 480, 420)
        page:text(page.ui, "Sparks bound to the arm's tip", 560, 70, 14, 0xFFE080, true)
        boundToBone(page)
    end,
}
