-- Start script of the X11 clipboard test: V prints what the clipboard gives
-- as "CLIPBOARD <bytes> <checksum> <first bytes>" (bytes of 0x80 or more as
-- \xHH), C puts "qx clip out" on it, Q ends the program, and every key
-- release is printed so the driver knows the keyboard reaches the game.
local function print(text)
    io.stdout:write(text, "\n")
    io.stdout:flush()
end
local input = QXTouchProcessor:instance()
local platform = QXPlatform:instance()

local function shown(text)
    return (text:gsub("[\128-\255]", function(c) return string.format("\\x%02X", c:byte()) end))
end

-- The driver computes the same sum over the bytes it expects.
local function checksum(text)
    local sum = 0
    for i = 1, #text do
        sum = (sum * 31 + text:byte(i)) % 4294967296
    end
    return string.format("%.0f", sum)
end

local actions = {
    [46] = function()
        platform:setClipboard("qx clip out")
        print("CLIPBOARD SET")
    end,
    [47] = function()
        local text = platform:getClipboard() or ""
        print("CLIPBOARD " .. #text .. " " .. checksum(text) .. " " .. shown(text:sub(1, 24)))
    end,
    [16] = function()
        platform:exitGame(0)
    end,
}
input:addEventListener(QXKeyboardEvent.KEY_UP, QXFunction(function(e)
    print("KEY_UP " .. e:getKeyCode())
end, "QXKeyboardEvent"))
input:addEventListener(QXKeyboardEvent.KEY_DOWN, QXFunction(function(e)
    local action = actions[e:getKeyCode()]
    if action then
        action()
    end
end, "QXKeyboardEvent"))

print("READY")
