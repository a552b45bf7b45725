-- A screen of the 2D drawing features for the engine's own screenshot
-- switch: each feature sits in its own spot of the 800 x 600 window and the
-- screenshot test reads the spots back. The pictures are PNG files next to
-- the scripts folder, loaded by URL.
local stage = QXStage:instance()
stage:setFrameSleep(30)

local function image(url, x, y, parent)
    local picture = QXImage:new()
    picture:setTextureFile(url)
    picture:setPositionX(x)
    picture:setPositionY(y)
    ;(parent or stage):addChild(picture)
    return picture
end

-- A PNG at its exact position.
image("green16x8.png", 10, 10)

-- Pivot, scale and rotation about the centre.
local turned = image("white8.png", 100, 30)
turned:setPivot(0.5, 0.5)
turned:setScaleX(2)
turned:setRotationZ(90)

-- Alpha from the display object; tint and added colour.
image("white8.png", 150, 10):setAlpha(0.5)
local tinted = image("white8.png", 170, 10)
tinted:setColor(1, 0, 0)
tinted:setAddColor(0, 0, 1)

-- Sprite-sheet cells: cell 2 in place, cell 0 sixteen pixels right.
local cells = image("strip.png", 200, 10)
cells:setWidth(8)
cells:setHeight(8)
local points = QXPointVector:new()
points:push(2, 0)
points:push(0, 16)
cells:setBatchClips(4, points)

-- Reveal: the left half shows, the right half is grayed; the gray shader.
local revealed = image("f1.png", 250, 10)
revealed:setWidth(16)
revealed:setProgress(0.5, 1)
image("f1.png", 280, 10):setShaderType(QXImage.SHADER_GRAY)

-- A clipped container.
local clip = QXSprite:new()
clip:setPositionX(300)
clip:setPositionY(10)
clip:setClipRect(0, 0, 4, 4)
stage:addChild(clip)
image("white8.png", 0, 0, clip)

-- A render texture drawn back: red on its left half, its blue clear colour
-- on the right.
local target = QXRenderTexture:new()
target:create(800, 600)
target:setColor(0, 0, 1)
local content = QXSprite:new()
local half = QXImage:new()
half:setWidth(400)
half:setHeight(600)
content:addChild(half)
local halfLoaded = false
half:addEventListener(QXObjEvent.OBJ_LOADED, QXFunction(function() halfLoaded = true end))
half:setTextureFile("f1.png")
local shown = QXImage:new()
shown:setWidth(16)
shown:setHeight(16)
shown:setPositionX(350)
shown:setPositionY(10)
stage:addChild(shown)
local drawn = false
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    -- Once the red picture has arrived.
    if not drawn and halfLoaded then
        target:draw(content)
        shown:setTexture(target)
        drawn = true
    end
end))

-- An animation that shows its second frame once, then holds it.
local anim = QXImageAnim:new()
anim:setPositionX(400)
anim:setPositionY(10)
stage:addChild(anim)
local loads = 0
anim:addEventListener(QXObjEvent.OBJ_LOADED, QXFunction(function()
    loads = loads + 1
    if loads == 2 then anim:setFrameRate(0, 1, false) end
end))
anim:setFrameUrls("f", 1, 2)
anim:setFrameRate(2)

-- A tween moves an image 100 pixels right in one second.
local mover = image("white8.png", 450, 10)
local props = QXTweenProp:new()
props:push("x", 550, 0, nil)
QXTween:fromPool():start(mover, props, 1)
