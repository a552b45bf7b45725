-- The text area's scroll bars from a script, in the engine: the bars an
-- empty area makes, a bar taken away and given back, and the bars' values
-- moving the text once a frame has placed them. Any failed assert stops the
-- script before the closing line is printed.
local stage = QXStage:instance()
local layer = QXLayer:uiLayer()
stage:addChild(layer)
QXUIManager:init(layer)

local area = QXTextArea:new()
area:setWidth(300)
area:setHeight(200)
area:setPositionX(20)
area:setPositionY(20)
area:initWithEmpty()
layer:addChild(area)

local v, h = area:getVScroll(), area:getHScroll()
assert(v and h, "an empty area makes both bars")
assert(v:getName() == "vscroll" and h:getName() == "hscroll", "the bars' names")
assert(v:isVertical() and not h:isVertical(), "the bars' directions")
assert(v:getParent() == area and h:getParent() == area, "the bars are the area's children")
v:setWidth(16)
h:setHeight(16)

area:setVScroll(nil)
assert(area:getVScroll() == nil, "a bar taken away")
area:setVScroll(v)
assert(area:getVScroll() == v, "a bar given back")
area:setHScroll(nil)
assert(area:getHScroll() == nil and area:getVScroll() == v, "the other bar stays")
area:setHScroll(h)

local lines = {}
for i = 1, 100 do
    lines[i] = "line " .. i
end
lines[100] = string.rep("w", 150)
area:setUseSliceTitles(true)
area:setSliceTitles(table.concat(lines, "\n"))

local frames = 0
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    frames = frames + 1
    if frames ~= 3 then
        return
    end
    assert(not v:isDisable() and not h:isDisable(), "the text overflows both ways")
    assert(v:getCurrVal() == v:getMinVal(), "the first line at the top: " .. v:getCurrVal())
    assert(area:getTitleOffsetY() == 0 and area:getTitleOffsetX() == 0, "the text at its corner")
    v:setCurrVal(v:getMaxVal())
    local bottom = area:getTitleOffsetY()
    assert(bottom < -1000, "the last lines shown: " .. bottom)
    v:setCurrVal((v:getMinVal() + v:getMaxVal()) / 2)
    assert(math.abs(area:getTitleOffsetY() - bottom / 2) < 0.01, "half way: " .. area:getTitleOffsetY())
    h:setCurrVal(h:getMaxVal())
    assert(area:getTitleOffsetX() < -500, "the long line's end shown: " .. area:getTitleOffsetX())
    -- Shielded from up and down, a bar still scrolls when set directly.
    area:setShieldUpDown(true)
    v:setCurrVal(v:getMinVal())
    assert(area:getTitleOffsetY() == 0, "back at the top")
    print("TEXTAREA BARS OK")
    QXPlatform:instance():exitGame(0)
end))
