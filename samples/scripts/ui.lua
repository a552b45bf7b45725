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

-- A list of five rows with a scroll bar, a combo that picks a colour for the
-- button, and a tab of two pages, all in flat plates of the same texture.
local function plate(parent, w, h, r, g, b)
    local image = QXImage:new()
    image:setTexture(face)
    image:setWidth(w)
    image:setHeight(h)
    image:setColor(r, g, b, 1)
    parent:addChild(image, 0)
    return image
end

local list = QXList:new()
list:initWithEmpty()
list:setPositionX(16)
list:setPositionY(128)
list:setWidth(160)
list:setHeight(96)
plate(list, 160, 96, 0.1, 0.1, 0.25)
local bar = list:getVScroll()
bar:setCurrVal(0)
bar:setWidth(12)
bar:getTrack():setHeight(24)
plate(bar:getTrack(), 12, 24, 0.6, 0.6, 0.8)
for i = 1, 5 do
    local row = QXCheckBox:new()
    row:setHeight(24)
    row:setTitleText("Row " .. i)
    row:setTitleAlign(QXAlignType.LEFT_CENTER)
    list:addItem(row)
end
-- The list passes on its rows' selections and its bar's moves, both as
-- CHANGE: only a chosen row renames the button.
list:addEventListener(QXUIEvent.CHANGE, QXFunction(function()
    local chosen = list:getSelectItem()
    if chosen then
        button:setTitleText(chosen:getTitleText())
    end
end))
uiLayer:addChild(list)

local colours = {{"Blue", 0.2, 0.3, 0.6}, {"Green", 0.2, 0.6, 0.3}, {"Purple", 0.5, 0.2, 0.6}}
local combo = QXCombo:new()
combo:initWithEmpty()
combo:setPositionX(16)
combo:setPositionY(240)
combo:setWidth(160)
combo:setHeight(24)
combo:setTitleText("Colour")
combo:setTitleAlign(QXAlignType.CENTER)
plate(combo, 160, 24, 0.3, 0.3, 0.3)
local choices = combo:getList()
choices:setHeight(72)
plate(choices, 160, 72, 0.15, 0.15, 0.15)
for _, colour in ipairs(colours) do
    local entry = QXCheckBox:new()
    entry:setHeight(24)
    entry:setTitleText(colour[1])
    choices:addItem(entry)
end
combo:addEventListener(QXUIEvent.CHANGE_TXT, QXFunction(function()
    for _, colour in ipairs(colours) do
        if colour[1] == combo:getTitleText() then
            shade(colour[2], colour[3], colour[4])
        end
    end
end))
uiLayer:addChild(combo)

local tab = QXTab:new()
tab:initWithEmpty()
tab:setPositionX(200)
tab:setPositionY(152)
tab:setWidth(200)
tab:setHeight(96)
plate(tab, 200, 96, 0.2, 0.2, 0.2)
local second = QXCheckBox:new()
second:setName("btn_2")
tab:addTabBtn(second)
for i = 0, 1 do
    local tabButton = tab:getTabBtn(i)
    tabButton:setWidth(64)
    tabButton:setHeight(20)
    tabButton:setTitleText("Page " .. (i + 1))
    tabButton:setTitleAlign(QXAlignType.CENTER)
    plate(tabButton, 64, 20, 0.4, 0.2, 0.4)
end
local page = QXComponent:new()
page:setName("cont_2")
page:setTitleText("Second page")
tab:addTabCont(page)
tab:getTabCont(0):setTitleText("First page")
uiLayer:addChild(tab)

SAMPLE.list = list
SAMPLE.combo = combo
SAMPLE.tab = tab
