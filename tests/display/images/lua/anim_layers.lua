-- Image animations, the fixed layers, render textures and the grab image.
local anim = QXImageAnim:new()
assert(anim:setFrameUrls("fx/a", 1, 3) == "fx/a", "setFrameUrls echoes the prefix")
anim:setFrameRate(0)
-- Frame numbers count on past an int.
anim:setFrameUrls("f", 2147483647, 2)
anim:setFrameRate(0, 1)
assert(anim:getResUrl() == "f2147483648.png", anim:getResUrl())
-- A frame list holds at most 65536 URLs: a count past it is an error and
-- changes nothing.
for _, count in ipairs({65537, 1e9, 1e300}) do
  local ok, message = pcall(anim.setFrameUrls, anim, "g", 0, count)
  assert(not ok, count)
  local said = string.format("%d", math.min(count, 2147483647))
  assert(message == "setFrameUrls: " .. said .. " frames is more than a frame list holds (65536)", message)
end
anim:setFrameRate(0, 0)
assert(anim:getResUrl() == "f2147483647.png", anim:getResUrl())
assert(anim:setFrameUrls("g", 0, 65536) == "g")
anim:setFrameRate(0, 65535)
assert(anim:getResUrl() == "g65535.png", anim:getResUrl())
-- Every name repeats the prefix: names past 16 MB in all are an error as
-- well, the list stays, and the image goes on as before.
local long = string.rep("p", 300)
local ok, message = pcall(anim.setFrameUrls, anim, long, 0, 65536)
assert(not ok, "a long prefix times many frames is refused")
assert(message == "setFrameUrls: names of 20250624 bytes in all are more than a frame list holds (16777216)",
    message)
anim:setFrameRate(0, 65534)
assert(anim:getResUrl() == "g65534.png", anim:getResUrl())
assert(anim:setFrameUrls(string.rep("q", 100000), 0, 1) ~= nil)
anim:setFrameRate(0, 0)
assert(anim:getResUrl() == string.rep("q", 100000) .. "0.png")
anim:delete()

-- The shared layers are single objects; createObj makes another one.
assert(QXLayer:uiLayer() == QXLayer:uiLayer(), "same userdata each time")
assert(QXLayer:mapLayer() ~= QXLayer:uiLayer())
local layer = QXLayer:createObj()
assert(layer ~= QXLayer:mapLayer() and layer ~= QXLayer:effectLayer() and layer ~= QXLayer:shapeLayer())
layer:setWheel(2)
assert(layer:getScaleX() == 2 and layer:getScaleY() == 2)
layer:setWheel(0)
assert(layer:getScaleX() == 2, "a wheel of 0 keeps the scales")
layer:delete()

-- Render textures refuse impossible sizes and draw a tree.
local rt = QXRenderTexture:new()
rt:create(0, 100)
assert(rt:getWidth() == 0, "width 0 is refused")
rt:create(100, 0)
assert(rt:getWidth() == 0)
rt:create(4096, 16)
assert(rt:getWidth() == 0)
rt:create(64, 64)
assert(rt:getWidth() == 64 and rt:getHeight() == 64)
local ok = pcall(function() rt:create(16) end)
assert(not ok, "create requires both sizes")

local src = QXImage:new()
src:setTexture(test.texture(8, 8, 0x00FF00))
local holder = QXSprite:new()
holder:addChild(src)
rt:setColor(0, 0, 1)
rt:draw(holder)
local shown = QXImage:new()
shown:setTexture(rt)
test.root:addChild(shown)
test.frame()
assert(test.pixel(2, 2) == 0x00FF00, "the drawn image")
assert(test.pixel(20, 20) == 0x0000FF, "the render texture's clear colour")
shown:setTexture(nil)
shown:removeFromParent(true)
holder:removeFromParent(true)
rt:dispose()
rt:delete()

local grab = QXGrabImage:instance()
assert(grab == QXGrabImage:instance())
grab:setPostBloom(true)
assert(grab:isPostBloom())
grab:setPostBloom(false)
grab:setTargetLayer(nil)

assert(QXRenderer.sSimpleGlow == true)
QXRenderer.sSimpleGlow = false
assert(QXRenderer.sSimpleGlow == false)
QXRenderer.sSimpleGlow = true
QXRenderContext.sUseFogColorBack = 0
QXRenderContext:setLightDirection(0, 0, 2)
