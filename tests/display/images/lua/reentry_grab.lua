-- A listener that runs while the grab image captures its layer makes the
-- grab's texture again: the capture's texture stays until the capture is
-- over, that frame leaves the layer to draw itself, and the next frame
-- captures into the new texture.
local common = dofile(test.dir .. "reentry_common.lua")
local solid = common.solid

local grab = QXGrabImage:createObj()
grab:createTexture(64, 64)
grab:setShaderType(QXImage.SHADER_GRAY)
local remade = 0
local layer = QXLayer:createObj()
layer:addChild(solid(0xFF0000))
layer:addChild(common.widget(function()
    remade = remade + 1
    grab:createTexture(48, 48)
end))
layer:addChild(solid(0x00FF00, 16, 0))
grab:setTargetLayer(layer)
test.root:addChild(grab)
test.root:addChild(layer)

test.frame()
assert(remade == 1, "the widget was laid out inside the capture")
assert(grab:getWidth() == 48 and grab:getHeight() == 48)
assert(test.pixel(2, 2) == 0xFF0000, string.format("the layer drew itself: %06x", test.pixel(2, 2)))
assert(test.pixel(18, 2) == 0x00FF00)

-- The capture is drawn through the stage's 64-pixel view into 48 pixels,
-- and shown 48 wide: the green image at 16..23 shows at 12..17.
test.frame()
assert(common.isGrayOf(test.pixel(2, 2), 0.299), string.format("captured into the new texture: %06x", test.pixel(2, 2)))
assert(common.isGrayOf(test.pixel(14, 2), 0.587), string.format("%06x", test.pixel(14, 2)))
assert(test.pixel(52, 2) == 0x000000, "the new texture is 48 wide")

grab:setTargetLayer(nil)
grab:removeFromParent(true)
layer:removeFromParent(true)
grab:delete()
layer:delete()
