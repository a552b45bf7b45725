-- Effects: a timed burst made of two particle systems, played again each
-- time it has played out. Each round it flies from the left of the screen to the
-- right over its two seconds, then starts over. Its sparks are a small
-- render texture, so the effect needs no files.
if not (QXEffectSystem and QXEffectSystem.new) then
    return  -- a script state without the effect classes
end
local stage = QXStage:instance()
local width, height = stage:getWidth(), stage:getHeight()

local dot = QXRenderTexture:new()
dot:create(8, 8)
dot:setColor(1, 1, 1, 1)
dot:draw(QXSprite:new_local())

-- A spray of particles of one colour thrown along direction.
local function spray(name, r, g, b, dx, dy)
    local system = QXParticleSystemRender:new()
    system:setName(name)
    system.quota = 20
    system.time_to_live_min = 0.4
    system.time_to_live_max = 0.9
    system.mBlendAdditive = true
    system:setTexture(dot)
    local emitter = QXParticleSystem:createEmitter("point")
    emitter.direction = QXVector3(dx, dy, 0)
    emitter.angle_max = 30
    emitter.velocity_min = 60
    emitter.velocity_max = 120
    emitter.particle_width_min = 5
    emitter.particle_width_max = 9
    emitter.equal_width_height = true
    emitter.colour_range_start = QXColor(r, g, b, 1)
    emitter.colour_range_end = QXColor(r, g, b, 1)
    system.emitter = emitter
    return system
end

local burst = QXEffectSystem:new()
burst:addParticleSystem(spray("trail", 1, 0.6, 0.1, -1, 0))
burst:addParticleSystem(spray("glow", 0.3, 0.6, 1, 0, -1))
burst.mDuration = 2

local function start()
    burst:setPosition(width / 8, height * 3 / 4, 0)
    burst:replay()
    burst:moveToTarget(QXVector3(width * 7 / 8, height * 3 / 4, 0), nil, 2)
end

-- A played-out effect is stopped (paused); the next frame starts it again.
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    if burst.mPause then start() end
end))
SAMPLE.effectLayer:addChild(burst)
start()
SAMPLE.burst = burst
