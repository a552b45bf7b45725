-- Off-screen maps whose target reaches the grab image that runs their cycle:
-- a reflection map whose target holds the grab, a shadow map whose target is
-- the stage that holds it. Each is drawn once a frame, and the frame ends.
local common = dofile(test.dir .. "reentry_common.lua")
local solid = common.solid

local grab = QXGrabImage:createObj()
grab:createTexture(64, 64)
grab:setShaderType(QXImage.SHADER_GRAY)
local layer = QXLayer:createObj()
layer:addChild(solid(0xFF0000))
grab:setTargetLayer(layer)
-- The grab walks before its target, whose draw it takes over.
local scene = common.tree(grab, layer, solid(0x0000FF, 16, 0))
test.root:addChild(scene)

local reflection = QXReflectionMap:instance()
reflection:createTexture(64, 64)
reflection:setTarget(scene)
QXRenderer.sOpenReflectionMap = true
for frame = 1, 2 do
    test.askReflection()
    test.frame()
    assert(not test.reflectionAsked(), "the request is served")
    assert(test.mapPixel("reflection", 18, 2) == 0x0000FF, "the map holds its target's image")
    assert(common.isGrayOf(test.pixel(2, 2), 0.299), string.format("the grab's capture: %06x", test.pixel(2, 2)))
    assert(test.pixel(18, 2) == 0x0000FF)
end
QXRenderer.sOpenReflectionMap = false

-- The stage as the target, drawn by the frame as the frame loop draws it.
local stage = QXStage:instance()
scene:removeFromParent()
stage:addChild(scene)
local shadow = QXShadowMap:instance()
shadow:createTexture(32, 32)
shadow:setTarget(stage)
reflection:setTarget(stage)
QXRenderer.sOpenShadowMap = true
QXRenderer.sOpenReflectionMap = true
for frame = 1, 2 do
    QXRenderer.sUpdateShadowMap = true
    test.askReflection()
    test.frame(stage)
    assert(not QXRenderer.sUpdateShadowMap and not test.reflectionAsked(), "both requests are served")
    assert(test.mapPixel("shadow", 2, 2) == 0xFFFFFF, "images cast nothing: the shadow map stays clear")
    assert(test.mapPixel("reflection", 18, 2) == 0x0000FF, "the stage's tree in the reflection")
    assert(common.isGrayOf(test.pixel(2, 2), 0.299), string.format("%06x", test.pixel(2, 2)))
    assert(test.pixel(18, 2) == 0x0000FF)
end

stage:removeChild(scene)
grab:setTargetLayer(nil)
scene:removeFromParent(true)
scene:delete()
grab:delete()
layer:delete()
