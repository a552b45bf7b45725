-- Widgets: a title text (Chinese and Latin in one line) and a button that
-- lights up under the pointer, darkens while pressed and counts its clicks.
local uiLayer = SAMPLE.uiLayer
QXUIManager:init(uiLayer)

local title = QXTextField:new()
title:setTextFont("SimSun", 24, true)
title:setTextColor(0xFFE080, 0x000000)
title:setText("\206\210\181\196\211\206\207\183 QXEngine")
title:setPositionX(16)
title:setPositionY(16)
uiLayer:addChild(title)

local face = QXRenderTexture:new()
face:create(16, 16)
face:setColor(1, 1, 1, 1)
face:draw(QXSprite:new_local())

local button = QXComponent:new()
button:setName("button")
button:setWidth(160)
button:setHeight(40)
button:setPositionX(16)
button:setPositionY(64)
local plate = QXImage:new()
plate:setTexture(face)
plate:setWidth(160)
plate:setHeight(40)
button:addChild(plate)
button:setTitleText("Click me")
button:setTitleColor(0xFFFFFF, 0x000000)
button:setTitleAlign(QXAlignType.CENTER)
uiLayer:addChild(button)

local function shade(r, g, b)
    plate:setColor(r, g, b, 1)
end
shade(0.2, 0.3, 0.6)
local clicks = 0
button:addEventListener(QXUIEvent.MOUSE_OVER, QXFunction(function() shade(0.3, 0.5, 0.9) end))
button:addEventListener(QXUIEvent.MOUSE_OUT, QXFunction(function() shade(0.2, 0.3, 0.6) end))
button:addEventListener(QXMouseEvent.MOUSE_DOWN, QXFunction(function() shade(0.1, 0.2, 0.4) end))
button:addEventListener(QXMouseEvent.MOUSE_UP, QXFunction(function() shade(0.3, 0.5, 0.9) end))
button:addEventListener(QXMouseEvent.CLICK, QXFunction(function()
    clicks = clicks + 1
    button:setTitleText("Clicked " .. clicks)
end))

SAMPLE.title = title
SAMPLE.button = button
