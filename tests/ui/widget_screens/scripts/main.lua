-- One of each widget on black, skinned with flat plates of one white
-- texture so that every part shows as a block of its own colour:
--   progress bar at 60 % (green fill)      at (20, 20) 200 x 20
--   scroll bar at 25 % (grey, red thumb)   at (260, 20) 20 x 200
--   list of three rows, the second chosen  at (20, 60) 200 x 90
--   combo with its title                   at (20, 170) 200 x 24
--   tree item with two rows, expanded      at (20, 220) 200 x 24
--   tab of two buttons, the second chosen  at (320, 60) 240 x 120
--   rich text with a coloured link         at (320, 220) 240 x 24
local stage = QXStage:instance()
stage:setColor(0, 0, 0, 1)
local layer = QXLayer:uiLayer()
stage:addChild(layer)
QXUIManager:init(layer)

local face = QXRenderTexture:new()
face:create(16, 16)
face:setColor(1, 1, 1, 1)
face:draw(QXSprite:new_local())

local function plate(parent, w, h, r, g, b)
    local image = QXImage:new()
    image:setTexture(face)
    image:setWidth(w)
    image:setHeight(h)
    image:setColor(r, g, b, 1)
    parent:addChild(image, 0)
    return image
end
local function place(widget, x, y, w, h)
    widget:setPositionX(x)
    widget:setPositionY(y)
    widget:setWidth(w)
    widget:setHeight(h)
    layer:addChild(widget)
end
local function titled(widget, text)
    widget:setTitleText(text)
    widget:setTitleFont("SimSun,12")
    widget:setTitleColor(0xFFFFFF, 0, 0, true)
    widget:setTitleAlign(QXAlignType.LEFT_CENTER)
end

local progress = QXProgress:new()
progress:initWithEmpty()
place(progress, 20, 20, 200, 20)
plate(progress, 200, 20, 0.2, 0.2, 0.2)
plate(progress:getTrack(), 200, 20, 0.1, 0.8, 0.1)
progress:setCurrVal(60)

local scroll = QXScroll:new()
scroll:setVertical(true)
scroll:initWithEmpty()
place(scroll, 260, 20, 20, 200)
plate(scroll, 20, 200, 0.3, 0.3, 0.3)
for _, part in ipairs({scroll:getDecrease(), scroll:getIncrease()}) do
    part:setWidth(20)
    part:setHeight(20)
    plate(part, 20, 20, 0.6, 0.6, 0.6)
end
scroll:getTrack():setWidth(20)
scroll:getTrack():setHeight(40)
plate(scroll:getTrack(), 20, 40, 0.9, 0.1, 0.1)
scroll:setCurrVal(25)

local list = QXList:new()
list:initWithEmpty()
place(list, 20, 60, 200, 90)
plate(list, 200, 90, 0.1, 0.1, 0.3)
for i, text in ipairs({"first row", "second row", "third row"}) do
    local row = QXCheckBox:new()
    row:setHeight(30)
    titled(row, text)
    list:addItem(row)
end
list:setSelectItemIndex(1)
plate(list:getItem(1), 200, 30, 0.2, 0.2, 0.7)

local combo = QXCombo:new()
combo:initWithEmpty()
place(combo, 20, 170, 200, 24)
plate(combo, 200, 24, 0.4, 0.25, 0.1)
titled(combo, "combo choice")

local tree = QXListItem:new()
tree:initWithEmpty()
place(tree, 20, 220, 200, 24)
plate(tree, 200, 24, 0.25, 0.25, 0.25)
titled(tree, "    tree item")
tree:getSign():setWidth(12)
tree:getSign():setHeight(12)
plate(tree:getSign(), 12, 12, 1, 1, 0)
for _, text in ipairs({"    leaf one", "    leaf two"}) do
    local leaf = QXCheckBox:new()
    leaf:setHeight(20)
    titled(leaf, text)
    tree:addItem(leaf)
end
tree:setExpanded(true)

local tab = QXTab:new()
tab:initWithEmpty()
place(tab, 320, 80, 240, 100)
plate(tab, 240, 100, 0.15, 0.15, 0.15)
local second = QXCheckBox:new()
second:setName("btn_2")
tab:addTabBtn(second)
for i = 0, 1 do
    local button = tab:getTabBtn(i)
    button:setWidth(60)
    button:setHeight(20)
    titled(button, "tab " .. (i + 1))
    plate(button, 60, 20, 0.5, 0.1, 0.5)
end
local page = QXComponent:new()
page:setName("cont_2")
tab:addTabCont(page)
plate(page, 100, 40, 0.1, 0.6, 0.6)
plate(tab:getTabCont(0), 100, 40, 0.9, 0.9, 0.9)
tab:setSelectIndex(1)

local rich = QXRichTextField:new()
place(rich, 320, 220, 240, 24)
rich:setTitleText("see the #lcFF0000:map,MAP#L now")
