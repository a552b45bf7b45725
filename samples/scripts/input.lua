-- Keyboard and mouse: every event as it arrives, newest at the top of the
-- log on the right, with the pointer's position and the modifier keys. In
-- the field on the left the arrow keys move the white marker, a click puts
-- the ball where it was made, a double click also copies its position to
-- the clipboard, and B opens a help page in the pop-up over the window.
-- F11, F5 and HOME are the shell's own keys (full screen, restart, hide).
local FIELD_X, FIELD_Y, FIELD_W, FIELD_H = 16, 64, 440, 420
local LOG_X, LOG_LINES = 476, 24

-- Scan code -> key name, from the key code table.
local keyNames = {}
for name, code in pairs(QXKeyboardCode) do
    if type(code) == "number" then
        keyNames[code] = name
    end
end

local mouseNames = {
    [QXMouseEvent.MOUSE_DOWN] = "MOUSE_DOWN", [QXMouseEvent.MOUSE_UP] = "MOUSE_UP", [QXMouseEvent.CLICK] = "CLICK",
    [QXMouseEvent.DOUBLE_CLICK] = "DOUBLE_CLICK", [QXMouseEvent.RIGHT_DOWN] = "RIGHT_DOWN",
    [QXMouseEvent.RIGHT_UP] = "RIGHT_UP", [QXMouseEvent.RIGHT_CLICK] = "RIGHT_CLICK",
    [QXMouseEvent.MIDDLE_DOWN] = "MIDDLE_DOWN", [QXMouseEvent.MIDDLE_UP] = "MIDDLE_UP",
    [QXMouseEvent.MIDDLE_CLICK] = "MIDDLE_CLICK", [QXMouseEvent.MOUSE_WHEEL] = "MOUSE_WHEEL",
}

return {
    tab = "Input",
    title = "Keyboard and mouse",
    summary = "the events as they arrive",
    caption = "Keyboard and mouse events as they arrive. Arrows move the marker, a click the ball; B opens a help page.",
    classes = {"QXTouchProcessor", "QXKeyboardEvent", "QXMouseEvent", "QXKeyboardCode", "QXPlatform"},
    enter = function(page)
        local input = QXTouchProcessor:instance()
        local platform = QXPlatform:instance()
        local stage = QXStage:instance()

        page:box(page.back, FIELD_X, FIELD_Y, FIELD_W, FIELD_H, 0.12, 0.18, 0.28)
        page:text(page.ui, "Arrows, clicks, double clicks, B", FIELD_X + 8, FIELD_Y + 6, 13, 0x8090A8)
        local marker = page:box(page.front, FIELD_X + 200, FIELD_Y + 190, 40, 40, 1, 1, 1)
        local ball = QXImage:new()
        ball:setTextureFile("images/ball.png")
        ball:setWidth(48)
        ball:setHeight(48)
        ball:setPositionX(FIELD_X + 60)
        ball:setPositionY(FIELD_Y + 60)
        page.front:addChild(ball)
        -- A cross-hair that follows the pointer inside the field.
        local across = page:box(page.front, FIELD_X, 0, FIELD_W, 1, 1, 0.8, 0.3, 0.6)
        local down = page:box(page.front, 0, FIELD_Y, 1, FIELD_H, 1, 0.8, 0.3, 0.6)
        across:setVisible(false)
        down:setVisible(false)

        -- The log: a column of text lines, the newest first.
        page:box(page.back, LOG_X - 8, FIELD_Y, 800 - LOG_X - 8, FIELD_H, 0.08, 0.1, 0.16)
        local lines, texts = {}, {}
        for i = 1, LOG_LINES do
            texts[i] = page:text(page.ui, "", LOG_X, FIELD_Y + 6 + (i - 1) * 17, 13,
                                 i == 1 and 0xFFFFFF or 0xA8B8D0)
        end
        local function log(text)
            table.insert(lines, 1, text)
            lines[LOG_LINES + 1] = nil
            for i = 1, LOG_LINES do
                texts[i]:setText(lines[i] or "")
            end
        end
        log("(waiting for the keyboard and the mouse)")

        -- The pointer and the modifiers, under the field.
        local pointer = page:text(page.ui, "", FIELD_X, FIELD_Y + FIELD_H + 12, 14, 0xC8D4E8)
        local mods = {}
        for i, name in ipairs({"Shift", "Ctrl", "Alt"}) do
            local x = FIELD_X + 220 + (i - 1) * 74
            mods[name] = page:box(page.back, x, FIELD_Y + FIELD_H + 10, 66, 22, 0.2, 0.22, 0.3)
            page:text(page.ui, name, x + 14, FIELD_Y + FIELD_H + 13, 13, 0xFFFFFF)
        end
        local function showModifiers(e)
            for name, on in pairs({Shift = e:isShiftKey(), Ctrl = e:isCtrlKey(), Alt = e:isAltKey()}) do
                mods[name]:setColor(on and 0.85 or 0.2, on and 0.55 or 0.22, on and 0.15 or 0.3, 1)
            end
        end
        local typed = page:text(page.ui, "Typed: ", FIELD_X, FIELD_Y + FIELD_H + 40, 14, 0xA0F0A0)
        local typedText = ""

        -- Keys: KEY_DOWN and KEY_UP carry the scan code, KEY_CODE the typed text.
        local steps = {[QXKeyboardCode.UP] = {0, -10}, [QXKeyboardCode.DOWN] = {0, 10},
                       [QXKeyboardCode.LEFT] = {-10, 0}, [QXKeyboardCode.RIGHT] = {10, 0}}
        page:listen(input, QXKeyboardEvent.KEY_DOWN, function(e)
            local key = e:getKeyCode()
            log(string.format("KEY_DOWN %d %s", key, keyNames[key] or "?"))
            showModifiers(e)
            local step = steps[key]
            if step then
                local x = marker:getPositionX() + step[1]
                local y = marker:getPositionY() + step[2]
                marker:setPositionX(math.max(FIELD_X, math.min(FIELD_X + FIELD_W - 40, x)))
                marker:setPositionY(math.max(FIELD_Y, math.min(FIELD_Y + FIELD_H - 40, y)))
            elseif key == QXKeyboardCode.B then
                platform:navigateToURL("help.html", 1)
            end
        end, "QXKeyboardEvent")
        page:listen(input, QXKeyboardEvent.KEY_UP, function(e)
            log(string.format("KEY_UP %d %s", e:getKeyCode(), keyNames[e:getKeyCode()] or "?"))
            showModifiers(e)
        end, "QXKeyboardEvent")
        page:listen(input, QXKeyboardEvent.KEY_CODE, function(e)
            local text = e:getCharCode() or ""
            log("KEY_CODE " .. text)
            typedText = (typedText .. text):sub(-40)
            typed:setText("Typed: " .. typedText)
        end, "QXKeyboardEvent")

        -- The mouse: every button event is logged; moves only move the
        -- cross-hair (they come every frame the pointer moves).
        for code, name in pairs(mouseNames) do
            page:listen(input, code, function(e)
                local extra = code == QXMouseEvent.MOUSE_WHEEL and (" delta " .. e:getDelta()) or ""
                log(string.format("%s %d, %d%s", name, e:getStageX(), e:getStageY(), extra))
                showModifiers(e)
            end, "QXMouseEvent")
        end
        local function inField(x, y)
            return x >= FIELD_X and x < FIELD_X + FIELD_W and y >= FIELD_Y and y < FIELD_Y + FIELD_H
        end
        page:listen(input, QXMouseEvent.MOUSE_MOVE, function(e)
            local x, y = e:getStageX(), e:getStageY()
            pointer:setText(string.format("Pointer: %d, %d", x, y))
            across:setVisible(inField(x, y))
            down:setVisible(inField(x, y))
            across:setPositionY(y)
            down:setPositionX(x)
        end, "QXMouseEvent")
        page:listen(input, QXMouseEvent.CLICK, function(e)
            local x, y = e:getStageX(), e:getStageY()
            if inField(x, y) then
                ball:setPositionX(x - 24)
                ball:setPositionY(y - 24)
            end
        end, "QXMouseEvent")
        page:listen(input, QXMouseEvent.DOUBLE_CLICK, function(e)
            local text = e:getStageX() .. "," .. e:getStageY()
            platform:setClipboard(text)
            log("copied " .. text .. " to the clipboard")
        end, "QXMouseEvent")
        stage:setTitle("QXEngine tour: keyboard and mouse")
        page:own(function() stage:setTitle("QXEngine tour") end)
    end,
}
