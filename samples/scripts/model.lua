-- Models: the skinned arm from models/ (tools/run.sh writes the test models
-- there) plays its "wave" animation on the model clock, lit, in the map
-- layer: over the backdrop and under the effect and UI layers. A bar in the
-- UI layer follows the animation's frame, and the arm swaps to "attack" and
-- back at every end of the wave.
if not (QXMovable and QXMovable.createObj) then
    return  -- a script state without the model classes
end
local stage = QXStage:instance()
local width, height = stage:getWidth(), stage:getHeight()

local arm = QXMovable:createObj()
arm:setPositionZ(0)
arm:setMesh("models/arm.mesh")
SAMPLE.mapLayer:addChild(arm)

-- The scene camera looks at the arm from the front, a little above it.
local camera = QXRenderContext.sCamera
camera:lookAt(1, -3.5, 2.2, 1, 0, 1)
camera:perspective(45, width, height, 0.5, 100)
-- Light from the upper left in front, so the arm's sides shade.
QXRenderContext:setLightDirection(0.5, 0.6, -0.6)

local texture = QXRenderTexture:new()
texture:create(8, 8)
texture:setColor(1, 0.8, 0.2, 1)
texture:draw(QXSprite:new_local())
local bar = QXImage:new()
bar:setTexture(texture)
bar:setHeight(height / 32)
bar:setWidth(1)
bar:setPositionY(height - height / 32)
SAMPLE.uiLayer:addChild(bar)

local playing = nil
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    local set = arm:getAnimSet()
    if not set then
        return
    end
    if playing == nil then
        playing = "wave"
        arm:setAnimName("wave", "attack")
    end
    local total = arm:getTotalFrame()
    if total > 0 then
        local done = (arm:getFrameID() - arm:getStartFrame()) / total
        bar:setWidth(math.max(1, width * done))
    end
end))

SAMPLE.arm = arm
