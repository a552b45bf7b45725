-- Text input: a one-line name field with a grey placeholder and undo, and a
-- small script editor that colours its code, keeps the indentation on Enter
-- and turns full-width punctuation into ASCII, with scroll bars. Click a
-- field to type into it; Tab or Enter leaves the name field.
local uiLayer = SAMPLE.uiLayer

local name = QXTextInput:new()
name:setName("name")
name:setWidth(240)
name:setHeight(22)
name:setPositionX(16)
name:setPositionY(120)
name:setBackgroundColor(0x202838)
name:setTitleColor(0xFFFFFF, 0x000000)
name:initWithEmpty()
name:setDefaultText("Your name", 0x808890)
name:setUseRecords(true)
uiLayer:addChild(name)
name:addEventListener(QXUIEvent.CHANGE_TXT, QXFunction(function()
    SAMPLE.button:setTitleText("Hello " .. name:getTitleText())
end))

local code = QXTextArea:new()
code:setName("code")
code:setWidth(360)
code:setHeight(160)
code:setPositionX(16)
code:setPositionY(152)
code:setTitleColor(0xE0E0E0, 0x000000)
code:initWithEmpty()
code:setUseSliceTitles(true)
code:setUseLuaCode(true)
code:setUseHalfWidth(true)
code:setUseRecords(true)
local source = {"-- a small script", "local function greet(who)", "    print(\"hello \" .. who)", "end"}
for i = 1, 12 do
    source[#source + 1] = string.format("greet(\"world number %d, who came a long way to read this line\")", i)
end
code:setSliceTitles(table.concat(source, "\n"))
uiLayer:addChild(code)

-- Its scroll bars: a dark gutter with a lighter thumb on the right and at
-- the bottom; the wheel over the editor scrolls it too.
for _, bar in ipairs({code:getVScroll(), code:getHScroll()}) do
    bar:setBackgroundColor(0x303848)
    local thumb = bar:getTrack()
    thumb:setBackgroundColor(0x8090A0)
    if bar:isVertical() then
        bar:setWidth(10)
        thumb:setHeight(30)
    else
        bar:setHeight(10)
        thumb:setWidth(30)
    end
end

SAMPLE.name = name
SAMPLE.code = code
