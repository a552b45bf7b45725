-- Display objects, containers and images as scripts see them.
local root = test.root
local RED, GREEN, BLUE, WHITE = 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF

local img = QXImage:new()
assert(img:setName("hero") == "hero", "setName returns the name")
assert(img:getName() == "hero")
assert(root:addChild(img) == nil, "addChild returns nothing")
local other = QXSprite:new_local()
root:addChild(other)
local child, name = root:getChild("hero")
assert(child == img and name == "hero", "getChild returns the child and the name")
assert(root:getChildAt() == other, "no index is the last child")
assert(root:getChildAt(0) == img, "index 0 is the first child")
assert(root:getChildAt(7) == nil)
assert(root:findChildIndex(other) == 1)
assert(root:findChildIndex(nil) == -1)
assert(root:numChildren() == 2)
root:removeChild(other)
assert(root:numChildren() == 1)

-- An index with no place among the children is an error naming the call,
-- and the child stays out; a member added again keeps its place.
local box = QXSprite:new()
root:addChild(box)
for _ = 1, 3 do box:addChild(QXSprite:new()) end
local stray = QXSprite:new()
for _, index in ipairs({4, 7, 1e300, -2}) do
  local ok, message = pcall(box.addChild, box, stray, index)
  local expected = "addChild: index " .. (index == 1e300 and 2147483647 or index) ..
    " is outside -1 (the end) to 3 (the number of children)"
  assert(not ok and message == expected, tostring(message))
  assert(stray:getParent() == nil and box:numChildren() == 3)
end
box:addChild(stray, 3)
assert(box:findChildIndex(stray) == 3, "index 3 appends to three children")
box:addChild(stray, 9)
assert(box:findChildIndex(stray) == 3, "a member added again stays")
box:removeFromParent(true)

-- An image answers its texture's size while its own is not positive.
img:setTexture(test.texture(16, 8, RED))
assert(img:getWidth() == 16 and img:getHeight() == 8, "texture size")
img:setWidth(30)
assert(img:getWidth() == 30)
img:setWidth(0)

img:setPositionX(10)
img:setPositionY(20)
assert(img:getPositionX() == 10 and img:getParent() == root)
test.frame()
assert(test.pixel(10, 20) == RED, "image at its place")
assert(test.pixel(25, 27) == RED)
assert(test.pixel(9, 20) == 0 and test.pixel(26, 20) == 0)

-- Tint and added colour.
img:setColor(0, 1, 0)
test.frame()
assert(test.pixel(12, 22) == 0, "red tinted green is black")
img:setColor(1, 1, 1)
img:setAddColor(0, 0, 1)
test.frame()
assert(test.pixel(12, 22) == 0xFF00FF, "added blue")
img:setAddColor(0, 0, 0)

-- Pivot, scale and rotation.
img:setPivot(0.5, 0.5)
img:setPositionX(32)
img:setPositionY(32)
img:setScaleX(2)
test.frame()
assert(test.pixel(16, 28) == RED and test.pixel(47, 31) == RED, "scaled about its centre")
assert(test.pixel(15, 28) == 0 and test.pixel(48, 28) == 0)
img:setRotationZ(90)
assert(img:getRotationZ() == 90)
test.frame()
assert(test.pixel(28, 16) == RED and test.pixel(35, 47) == RED, "rotated a quarter turn")
assert(test.pixel(20, 31) == 0)
img:setRotationZ(0)
img:setScaleX(1)
img:setPivot(0, 0)

-- Alpha comes from the display object.
img:setPositionX(0)
img:setPositionY(0)
img:setTexture(test.texture(8, 8, WHITE))
img:setAlpha(0.5)
assert(img:getAlpha() == 0.5)
test.frame()
local grey = test.pixel(2, 2)
local r = math.floor(grey / 65536)
assert(r >= 127 and r <= 129, "half alpha over black: " .. r)
img:setAlpha(1)

-- The gray shader, the reveal and the flips keep their settings.
img:setShaderType(QXImage.SHADER_GRAY)
assert(img:getShaderType() == 1)
img:setShaderType(QXImage.SHADER_NULL)
img:setBlendType(QXRenderContext.BLEND_ADD)
assert(img:getBlendType() == 1)
img:setBlendType(QXRenderContext.BLEND_NORMAL)
img:setFlipX(true)
assert(img:getFlipX() == true and img:getFlipY() == false)
img:setFlipX(false)

-- A clipped container cuts its children.
local clip = QXSprite:new()
root:addChild(clip)
clip:setClipRect(0, 0, 4, 4)
root:removeChild(img)
clip:addChild(img)
test.frame()
assert(test.pixel(1, 1) == WHITE and test.pixel(5, 5) == 0, "clipped to 4 x 4")

-- setZOrder with the same value does not mark the parent.
img:setZOrder(0)
assert(img:getZOrder() == 0)

-- The URL is echoed; an unknown URL leaves the image without a texture.
assert(img:setTextureFile("nowhere.png") == "nowhere.png")
assert(img:getResUrl() == "nowhere.png")

-- Argument errors name the function.
local ok, err = pcall(function() img:setClipRect(1, 2, 3) end)
assert(not ok and err:find("setClipRect"), tostring(err))
ok, err = pcall(function() img:setProgress(0.5) end)
assert(not ok and err:find("setProgress"), tostring(err))

clip:removeFromParent(true)
