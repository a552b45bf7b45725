-- The math and geometry values at work: a frame drawn from a rectangle
-- changes colour while the bouncing ball meets it (colours packed and
-- unpacked as 0xAARRGGBB); a satellite circles the frame's centre, its
-- position turned by a 2D matrix; a 3D box turned by a 4 x 4 matrix is tested
-- against a frustum, and the answer shows in the satellite's alpha.
local stage = QXStage:instance()
local width, height = stage:getWidth(), stage:getHeight()
local uiLayer = SAMPLE.uiLayer
local ball = SAMPLE.ball

local texture = QXRenderTexture:new()
texture:create(8, 8)
texture:setColor(1, 1, 1, 1)
texture:draw(QXSprite:new_local())

local function picture(w, h, argb)
    local colour = QXColor()
    colour:setARGB(argb)
    local p = QXImage:new()
    p:setTexture(texture)
    p:setWidth(w)
    p:setHeight(h)
    p:setColor(colour.r, colour.g, colour.b, colour.a)
    uiLayer:addChild(p)
    return p
end

-- The frame: a rectangle in the middle of the screen.
local frame = QXRectangle(width * 0.375, height / 4, width / 4, height / 4)
frame:setVal(frame.x, frame.y, frame.width, frame.height)
local frameImage = picture(frame.width, frame.height, 0x40FFFF00)
frameImage:setPositionX(frame:left())
frameImage:setPositionY(frame:top())

local satellite = picture(width / 40, width / 40, 0xFFFF8000)
local turn = QXMatrix2D()
local offset = QXPoint(frame.width / 3, 0)

local box = QXAxisBox()
box:setValue(-1, -1, -1, 1, 1, 1)
local turned = QXBoundBox()
local spin = QXMatrix3D()
local space = QXAxisBox()
space:setValue(-4, -4, -4, 4, 4, 4)
local bounds = QXBoundBox()
bounds:setBox(space)
local frustum = QXFrustum()
frustum:buildWithBox(bounds)

local ballRect = QXRectangle()
local angle = 0
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    angle = angle + 6
    turn:identity()
    turn:rotate(angle)
    local p = QXPoint(offset.x, offset.y)
    turn:transformPoint(p)
    satellite:setPositionX(frame.x + frame.width / 2 + p.x)
    satellite:setPositionY(frame.y + frame.height / 2 + p.y)

    ballRect:setVal(ball:getPositionX(), ball:getPositionY(), ball:getWidth(), ball:getHeight())
    local colour = QXColor()
    colour:setARGB(frame:intersects(ballRect) and 0x80FF0000 or 0x40FFFF00)
    frameImage:setColor(colour.r, colour.g, colour.b, colour.a)

    spin:rotation(angle, QXVector3.Z_AXIS)
    turned:transformBox(box, spin)
    satellite:setAlpha(frustum:intersectBBox(turned) and 0.5 or 1)
end))

SAMPLE.geometry = {frame = frameImage, satellite = satellite}
