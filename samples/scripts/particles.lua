-- Particles: a fountain of sparks in the effect layer. A ring emitter throws
-- them upward, a linear force pulls them back and a colour fader turns them
-- from yellow to a fading red over their life. The spark is a small render
-- texture, so the effect needs no files.
if not (QXParticleSystemRender and QXParticleSystemRender.new) then
    return  -- a script state without the particle classes
end
local stage = QXStage:instance()
local width, height = stage:getWidth(), stage:getHeight()

local spark = QXRenderTexture:new()
spark:create(8, 8)
spark:setColor(1, 1, 1, 1)
spark:draw(QXSprite:new_local())

local fountain = QXParticleSystemRender:new()
fountain.quota = 30
fountain.time_to_live_min = 0.8
fountain.time_to_live_max = 1.6
fountain.mBlendAdditive = true
fountain:setTexture(spark)

local ring = QXRingEmitter:createObj()
ring.width = 40
ring.height = 40
ring.depth = 0
ring.velocity_min = 120
ring.velocity_max = 200
ring.angle_max = 40
ring.particle_width_min = 6
ring.particle_width_max = 12
ring.equal_width_height = true
fountain.emitter = ring

local gravity = QXLinearForceAffector:createObj()
for _, time in ipairs({0, 1}) do
    gravity:addController((QXParticleSystem:createController("linear_force")))
    local key = QXLinearForceAffector.getControllerAt(gravity, gravity:getControllerCount() - 1)
    key.time = time
    key.force_min = 2
    key.force_max = 2.5
end
fountain:addAffector(gravity)

local fade = QXColourFaderAffector:createObj()
for _, time in ipairs({0, 1}) do
    fade:addController((QXParticleSystem:createController("colour_fader")))
    local key = QXColourFaderAffector.getControllerAt(fade, fade:getControllerCount() - 1)
    key.time = time
    key.red_min, key.red_max = 0, 0
    key.green_min, key.green_max = -0.9, -0.6
    key.blue_min, key.blue_max = -0.2, -0.1
    key.alpha_min, key.alpha_max = -0.8, -0.6
end
fountain:addAffector(fade)

fountain:setPosition(width / 2, height / 2, 0)
fountain:initTotalParticles(30)
SAMPLE.effectLayer:addChild(fountain)
SAMPLE.fountain = fountain
