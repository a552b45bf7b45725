-- Listeners that run while the grab image captures its layer or a render
-- texture draws, and free, replace or dispose what that draw is using.
local common = dofile(test.dir .. "reentry_common.lua")
local solid = common.solid

local function grabOf(layer)
    local grab = QXGrabImage:createObj()
    grab:createTexture(64, 64)
    grab:setShaderType(QXImage.SHADER_GRAY)
    grab:setTargetLayer(layer)
    return grab
end

-- The grab's target let go while it captures: its render targets go when
-- the capture ends, and the layer draws itself from then on.
local layer = QXLayer:createObj()
local grab = grabOf(layer)
layer:addChild(solid(0xFF0000))
layer:addChild(common.widget(function()
    grab:setTargetLayer(nil)
end))
layer:addChild(solid(0x00FF00, 16, 0))
test.root:addChild(grab)
test.root:addChild(layer)
test.frame()
assert(test.pixel(2, 2) == 0xFF0000, string.format("the layer draws itself: %06x", test.pixel(2, 2)))
test.frame()
assert(test.pixel(2, 2) == 0xFF0000)
grab:removeFromParent(true)
layer:removeFromParent(true)
grab:delete()
layer:delete()

-- Another layer given while it captures: the first is not left marked as
-- captured (it would never draw again), and the next frame captures the
-- second.
local first = QXLayer:createObj()
local second = QXLayer:createObj()
grab = grabOf(first)
first:addChild(solid(0xFF0000))
first:addChild(common.widget(function()
    grab:setTargetLayer(second)
end))
second:addChild(solid(0x00FF00, 16, 0))
test.root:addChild(grab)
test.root:addChild(first)
test.root:addChild(second)
test.frame()
test.frame()
assert(test.pixel(2, 2) == 0xFF0000, string.format("the first layer draws itself: %06x", test.pixel(2, 2)))
assert(common.isGrayOf(test.pixel(18, 2), 0.587), string.format("the second is captured: %06x", test.pixel(18, 2)))
for _, object in ipairs({grab, first, second}) do
    object:removeFromParent(true)
end
grab:setTargetLayer(nil)
grab:delete()
first:delete()
second:delete()

-- The layer deleted while it is captured: the grab draws nothing of it and
-- forgets it.
local doomed = QXLayer:createObj()
grab = grabOf(doomed)
doomed:addChild(solid(0xFF0000))
doomed:addChild(common.widget(function()
    doomed:delete()
end))
test.root:addChild(grab)
test.root:addChild(doomed)
test.frame()
assert(tolua.isnull(doomed))
assert(test.pixel(2, 2) == 0x000000, string.format("%06x", test.pixel(2, 2)))
test.frame()
assert(test.pixel(2, 2) == 0x000000)
grab:removeFromParent(true)
grab:delete()

-- The grab deleted while it captures.
local kept = QXLayer:createObj()
grab = grabOf(kept)
kept:addChild(solid(0xFF0000))
kept:addChild(common.widget(function()
    grab:delete()
end))
test.root:addChild(grab)
test.root:addChild(kept)
test.frame()
assert(tolua.isnull(grab))
assert(test.pixel(2, 2) == 0xFF0000, "the layer draws itself")
kept:removeFromParent(true)
kept:delete()

-- A render texture deleted, and its drawn tree's children disposed, while
-- it draws.
local rt = QXRenderTexture:new()
rt:create(16, 16)
local tree
tree = common.tree(solid(0x00FF00), common.widget(function()
    rt:delete()
    tree:removeChildren(true)
end), solid(0xFFFF00, 8, 0))
rt:draw(tree)
assert(tolua.isnull(rt))
assert(tree:numChildren() == 0)
test.flush()
tree:delete()
