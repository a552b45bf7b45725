-- The particle scene of ../bench_particles.cpp for LÖVE: N live particles of
-- the same 16 x 16 picture spread over the window, updated and drawn every
-- frame, timed over the same frames. Arguments: count, frames, warm-up.
local count, frames, warmup = 10000, 300, 10
local system
local frame, started, startedCpu, updateTime = 0, nil, 0, 0

local function residentMb()
    local statm = io.open("/proc/self/statm")
    if not statm then return 0 end
    local _, resident = statm:read("*n", "*n")
    statm:close()
    return resident * 4096 / (1024 * 1024)
end

-- CPU seconds the calling thread has used (user and system), from the
-- kernel's per-thread counters, as the engine's benchmark reads them.
local function threadCpuSeconds()
    local stat = io.open("/proc/thread-self/stat")
    if not stat then return 0 end
    local line = stat:read("*l")
    stat:close()
    local fields = {}
    for field in line:match("%) (.*)"):gmatch("%S+") do fields[#fields + 1] = field end
    return (tonumber(fields[12]) + tonumber(fields[13])) / 100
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
        startedCpu = threadCpuSeconds()
    end
    -- No timed frames (the short run of a whole-process timing) ends at
    -- the warm-up's last frame.
    if frame == warmup + frames and frames == 0 then
        love.event.quit()
    elseif frame == warmup + frames then
        local ms = (love.timer.getTime() - started) * 1000 / frames
        local busy = (threadCpuSeconds() - startedCpu) * 1000 / frames
        print(string.format("love: %d live particles, %.3f ms per frame over %d frames (update %.3f; main thread busy "
            .. "%.3f; %d draw calls), resident %.1f MB", system:getCount(), ms, frames, updateTime * 1000 / frames, busy,
            love.graphics.getStats().drawcalls, residentMb()))
        love.event.quit()
    end
end
