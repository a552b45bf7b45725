-- A listener that runs while a map draws its target (a widget's RESIZE as
-- the draw lays it out) makes the map's texture again: the texture being
-- drawn into stays until that draw is over, the rest of the target still
-- draws, and the next frame draws into the new texture.
local common = dofile(test.dir .. "reentry_common.lua")
local solid = common.solid

-- A grab image runs the cycle; with no filter it captures nothing.
local grab = QXGrabImage:createObj()
grab:createTexture(16, 16)
local empty = QXLayer:createObj()
grab:setTargetLayer(empty)
test.root:addChild(grab)

local reflection = QXReflectionMap:instance()
local shadow = QXShadowMap:instance()
reflection:createTexture(64, 64)
shadow:createTexture(64, 64)

-- The reflection map made again while it draws.
local remade = 0
local scene = common.tree(solid(0x0000FF, 16, 0), common.widget(function()
    remade = remade + 1
    reflection:createTexture(32, 32)
end), solid(0x00FF00, 24, 0))
reflection:setTarget(scene)
QXRenderer.sOpenReflectionMap = true
test.askReflection()
test.frame()
assert(remade == 1, "the widget was laid out inside the map's draw")
assert(test.mapWidth("reflection") == 32, "the new texture is the map's")
-- The target is drawn through the stage's 64-pixel view: in 32 pixels the
-- blue image at 16..23 lands at 8..11, the green one at 12..15.
test.askReflection()
test.frame()
assert(test.mapPixel("reflection", 9, 1) == 0x0000FF, "the next frame draws into the new texture")
assert(test.mapPixel("reflection", 13, 1) == 0x00FF00)

-- The shadow map made again while it draws, and the reflection map (drawn
-- after it in the same cycle) made again then too.
local shadowRemade = 0
local shadowScene = common.tree(solid(0xFF0000, 16, 0), common.widget(function()
    shadowRemade = shadowRemade + 1
    shadow:createTexture(16, 16)
    reflection:createTexture(48, 48)
end), solid(0x00FF00, 24, 0))
shadow:setTarget(shadowScene)
reflection:setTarget(shadowScene)
QXRenderer.sOpenShadowMap = true
QXRenderer.sUpdateShadowMap = true
test.askReflection()
test.frame()
assert(shadowRemade == 1)
assert(test.mapWidth("shadow") == 16 and test.mapWidth("reflection") == 48)
-- In 48 pixels the red image at 16..23 lands at 12..17.
assert(test.mapPixel("reflection", 14, 1) == 0xFF0000, "drawn in the same cycle into its new texture")
QXRenderer.sUpdateShadowMap = true
test.frame()
assert(test.mapPixel("shadow", 2, 2) == 0xFFFFFF, "the new shadow texture is drawn and cleared")

grab:setTargetLayer(nil)
grab:removeFromParent(true)
grab:delete()
empty:delete()
scene:removeFromParent(true)
shadowScene:removeFromParent(true)
