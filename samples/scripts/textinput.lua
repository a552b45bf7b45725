-- Text input: three one-line inputs (a name with a grey placeholder, a
-- password, letters only), and a script editor in code mode showing this
-- very file: it colours the code, keeps the indentation on Enter and turns
-- full-width punctuation into ASCII. Click a field to type into it; the
-- input method follows the focus and its window is placed at the field.
-- Ctrl+Z and Ctrl+Y undo and redo, Ctrl+C and Ctrl+V use the clipboard.
local function field(page, label, x, y, w)
    page:text(page.ui, label, x, y + 3, 14, 0xC8D4E8)
    local input = QXTextInput:new()
    input:setWidth(w)
    input:setHeight(24)
    input:setPositionX(x + 110)
    input:setPositionY(y)
    input:setTitleColor(0xFFFFFF, 0x000000)
    input:initWithEmpty()
    page:plate(input, w, 24, 0.13, 0.16, 0.24)
    input:setUseRecords(true)
    page.ui:addChild(input)
    return input
end

-- This script's own text, for the editor.
local source = debug.getinfo(1, "S").source:match("^@(.*)$")

return {
    tab = "Text",
    title = "Text input",
    summary = "one-line inputs and a code editor",
    caption = "Text inputs: placeholder, password, letters only, undo; a code editor with colours and scroll bars.",
    classes = {"QXTextInput", "QXTextArea", "QXScroll", "QXUIEvent"},
    enter = function(page)
        local stage = QXStage:instance()
        page:text(page.ui, "One line", 16, 64, 14, 0xFFE080, true)
        local name = field(page, "Name", 16, 88, 250)
        name:setDefaultText("Your name", 0x808890)
        local secret = field(page, "Password", 16, 120, 250)
        secret:setDefaultText("A secret", 0x808890)
        secret:setPassword(true)
        local letters = field(page, "Letters only", 16, 152, 250)
        letters:setDefaultText("abc", 0x808890)
        letters:setAlphabet(true)

        local greeting = page:text(page.ui, "Hello!", 400, 88, 20, 0xA0F0A0, true)
        local entered = page:text(page.ui, "", 400, 120, 14, 0xC8D4E8)
        page:listen(name, QXUIEvent.CHANGE_TXT, function()
            greeting:setText("Hello, " .. (name:isDefault() and "stranger" or name:getTitleText()) .. "!")
        end)
        page:listen(secret, QXUIEvent.CHANGE_TXT, function()
            entered:setText("The password has " .. #secret:getTitleText() .. " characters.")
        end)
        page:listen(name, QXUIEvent.INPUT_ENTER, function()
            entered:setText("Enter pressed in the name field.")
        end)

        page:text(page.ui, "Code mode (this page's own script)", 16, 192, 14, 0xFFE080, true)
        local code = QXTextArea:new()
        code:setWidth(768)
        code:setHeight(330)
        code:setPositionX(16)
        code:setPositionY(214)
        -- Dark text without a halo on a light page: the colours code mode
        -- gives keywords, strings and numbers are made for it. An input
        -- keeps only the colour and the shadow of setTitleColor; the halo
        -- is switched off on its text field, which exists once the input is
        -- made, and which every line's field copies.
        code:setTitleColor(0x202020, 0x000000)
        code:initWithEmpty()
        code:getTitle():setTextColor(0x202020, 0x000000, 0, true)
        page:plate(code, 768, 330, 0.94, 0.93, 0.88)
        code:setUseSliceTitles(true)
        code:setUseLuaCode(true)
        code:setUseHalfWidth(true)
        code:setUseRecords(true)
        local file = source and io.open(source, "r")
        local text = file and file:read("*a") or "-- (this page's script could not be read)"
        if file then
            file:close()
        end
        code:setSliceTitles((text:gsub("\r", ""):gsub("\n$", "")))
        page.ui:addChild(code)
        -- Its scroll bars: a dark gutter with a lighter thumb.
        for _, bar in ipairs({code:getVScroll(), code:getHScroll()}) do
            local thumb = bar:getTrack()
            if bar:isVertical() then
                bar:setWidth(12)
                thumb:setHeight(40)
                page:plate(bar, 12, 330, 0.75, 0.75, 0.72)
                page:plate(thumb, 12, 40, 0.45, 0.5, 0.58)
            else
                bar:setHeight(12)
                thumb:setWidth(40)
                page:plate(bar, 768, 12, 0.75, 0.75, 0.72)
                page:plate(thumb, 40, 12, 0.45, 0.5, 0.58)
            end
        end

        -- Which input has the focus; the input method's window goes to it.
        local focus = page:text(page.ui, "", 16, 556, 14, 0xA0F0A0)
        local last = false
        page:everyFrame(function()
            local input = QXTextInput.sTextInput
            if input ~= last then
                last = input
                if input then
                    local point = QXPoint:new_local()
                    input:getGlobalPoint(nil, point)
                    stage:setInputPosition(point.x, point.y + input:getHeight())
                    focus:setText("Typing into " .. (input == code and "the editor" or "a field") ..
                                      ": the input method is on and placed under it.")
                else
                    focus:setText("Click a field to type. The input method is off while nothing has the focus.")
                end
            end
        end)
    end,
}
