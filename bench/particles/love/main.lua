-- The particle scene of ../bench_particles.cpp for LÖVE: N live particles of
-- the same 16 x 16 picture spread over the window, updated and drawn every
-- frame, timed over the same frames. Arguments: count, frames, warm-up.
local count, frames, warmup = 10000, 300, 10
local system
local frame, started, updateTime = 0, nil, 0

local function residentMb()
    local statm = io.open("/proc/self/statm")
    if not statm then return 0 end
    local _, resident = statm:read("*n", "*n")
    statm:close()
    return resident * 4096 / (1024 * 1024)
end

function love.load(args)
    count = tonumber(args[1]) or count
    frames = tonumber(args[2]) or frames
    warmup = tonumber(args[3]) or warmup
    local data = love.image.newImageData(16, 16)
    data:mapPixel(function(x, y)
        local edge = math.min(math.min(x, 15 - x), math.min(y, 15 - y))
        return 1, 1, 1, math.min(255, 64 + edge * 32) / 255
    end)
    local image = love.graphics.newImage(data)
    system = love.graphics.newParticleSystem(image, count)
    system:setParticleLifetime(1e6, 1e6)
    system:setEmissionArea("uniform", 400, 300)
    system:setSpeed(10, 40)
    system:setSpread(2 * math.pi)
    system:setPosition(400, 300)
    system:emit(count)
    love.graphics.setBlendMode("add")
end

function love.update(dt)
    local t = love.timer.getTime()
    system:update(1 / 60)
    if frame >= warmup then updateTime = updateTime + love.timer.getTime() - t end
end

function love.draw()
    love.graphics.draw(system)
    frame = frame + 1
    if frame == warmup then
        started = love.timer.getTime()
    elseif frame == warmup + frames then
        local ms = (love.timer.getTime() - started) * 1000 / frames
        print(string.format("love: %d live particles, %.3f ms per frame over %d frames (update %.3f), resident %.1f MB",
            system:getCount(), ms, frames, updateTime * 1000 / frames, residentMb()))
        love.event.quit()
    end
end
