-- The bunnymark scene of ../bunnymark.lua for LÖVE: the same bunnies, the
-- same random sequence, the same update, timed over the same frames.
-- Arguments: [textures=N] [text=N] [pinned=1|2] bunny count, frames to
-- time, frames to warm up; with N textures of the same picture dealt to the
-- bunnies in turn, N lines of text over them changing every frame, and for
-- "pinned" still bunnies of N 128 x 16 pictures in runs of one picture (1)
-- or dealt in turn (2), shown a quarter as wide, as the engine's driver
-- does (LÖVE has no texture pages to pin: it draws the same images).
local count, frames, warmup = 10000, 300, 10
local width, height = 800, 600
local gravity = 0.5
local xs, ys, vxs, vys = {}, {}, {}, {}
local bunnies = {}
local frame, started = 0, nil
local textFields, pinned, dealt = 0, false, false

local seed = 12345
local function rand()
    seed = (seed * 1103515245 + 12345) % 2147483648
    return seed / 2147483648
end

function love.load(args)
    local textures = 1
    while args[1] and args[1]:match("=") do
        local key, value = args[1]:match("^(%w+)=(%d+)$")
        value = tonumber(value) or 0
        if key == "textures" then
            textures = math.min(math.max(value, 1), 64)
        elseif key == "text" then
            textFields = math.min(math.max(value, 0), 1000)
        elseif key == "pinned" then
            pinned = value ~= 0
            dealt = value == 2
        end
        table.remove(args, 1)
    end
    count = tonumber(args[1]) or count
    frames = tonumber(args[2]) or frames
    warmup = tonumber(args[3]) or warmup
    local data = love.image.newImageData(26, 37)
    data:mapPixel(function(x, y)
        if x == 0 or y == 0 or x == 25 or y == 36 then return 0, 0, 0, 1 end
        return 1, 1, 1, 1
    end)
    for t = 1, textures do
        if pinned then
            local bar = love.image.newImageData(128, 16)
            local shade = ((t * 0x3F) % 256) / 255
            bar:mapPixel(function(x, y)
                if x == 0 or y == 0 or x == 127 or y == 15 then return 0, 0, 0, 1 end
                return shade, 1 - shade, 0.5, 1
            end)
            bunnies[t] = love.graphics.newImage(bar)
        else
            bunnies[t] = love.graphics.newImage(data)
        end
    end
    for i = 1, count do
        xs[i] = rand() * (width - 26)
        ys[i] = rand() * (height - 37)
        vxs[i] = rand() * 10 - 5
        vys[i] = rand() * 10 - 5
    end
end

-- The frame loop without the 1 ms sleep the default loop ends every frame
-- with: the engine's loop does not sleep either, so the figures compare
-- work, not a pause only one side takes.
function love.run()
    love.load(love.arg.parseGameArguments(arg), arg)
    love.timer.step()
    return function()
        love.event.pump()
        for name, a in love.event.poll() do
            if name == "quit" then return a or 0 end
        end
        love.update(love.timer.step())
        love.graphics.origin()
        love.graphics.clear(love.graphics.getBackgroundColor())
        love.draw()
        love.graphics.present()
    end
end

function love.update()
    if pinned then
        return
    end
    local maxX, maxY = width - 26, height - 37
    for i = 1, count do
        local x, y, vx, vy = xs[i] + vxs[i], ys[i] + vys[i], vxs[i], vys[i] + gravity
        if x > maxX then x = maxX; vx = -vx elseif x < 0 then x = 0; vx = -vx end
        if y > maxY then y = maxY; vy = -vy * 0.85 elseif y < 0 then y = 0; vy = 0 end
        xs[i], ys[i], vxs[i], vys[i] = x, y, vx, vy
    end
end

function love.draw()
    local n = #bunnies
    if pinned then
        for i = 1, count do
            local t = dealt and (i - 1) % n + 1 or math.floor((i - 1) * n / count) + 1
            love.graphics.draw(bunnies[t], xs[i], ys[i], 0, 0.25, 1)
        end
    else
        for i = 1, count do
            love.graphics.draw(bunnies[(i - 1) % n + 1], xs[i], ys[i])
        end
    end
    for i = 1, textFields do
        love.graphics.print("score " .. (frame * 7 + i), ((i - 1) % 6) * 130 + 10, math.floor((i - 1) / 6) * 20 + 10)
    end
    frame = frame + 1
    if frame == warmup then
        started = love.timer.getTime()
    end
    -- No timed frames (the short run of a whole-process timing) ends at
    -- the warm-up's last frame.
    if frame == warmup + frames then
        if frames > 0 then
            local ms = (love.timer.getTime() - started) * 1000 / frames
            print(string.format("love: %d sprites over %d textures, %.3f ms per frame over %d frames", count, #bunnies,
                ms, frames))
        end
        love.event.quit()
    end
end
