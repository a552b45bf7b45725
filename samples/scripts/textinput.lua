-- Text input: a one-line name field with a grey placeholder and undo, and a
-- small script editor that colours its code, keeps the indentation on Enter
-- and turns full-width punctuation into ASCII. Click a field to type into
-- it; Tab or Enter leaves the name field.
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
code:setSliceTitles("-- a small script\nlocal function greet(who)\n    print(\"hello \" .. who)\nend\ngreet(\"world\")")
uiLayer:addChild(code)

SAMPLE.name = name
SAMPLE.code = code
