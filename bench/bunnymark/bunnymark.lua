-- N bunnies bouncing under gravity, moved every frame by an ENTER_FRAME
-- listener (none when BUNNY_STATIC is set). BUNNY_COUNT and BUNNY_TEXTURES
-- (a list of textures, dealt to the bunnies in turn, or in runs of one
-- texture when BUNNY_GROUPED is set; or BUNNY_TEXTURE, one) are set by the
-- driver, and BUNNY_SCALE_X widens or narrows every bunny. TEXT_FIELDS text
-- fields over the bunnies change their text every frame.
-- The same
-- scene, numbers and random sequence are in love/main.lua.
local count = BUNNY_COUNT
local width, height = 800, 600
local gravity = 0.5
local stage = QXStage:instance()

-- A small linear congruential sequence, so both engines place the bunnies
-- identically whatever their math.random is.
local seed = 12345
local function rand()
    seed = (seed * 1103515245 + 12345) % 2147483648
    return seed / 2147483648
end

local textures = BUNNY_TEXTURES or {BUNNY_TEXTURE}
local xs, ys, vxs, vys, images = {}, {}, {}, {}, {}
for i = 1, count do
    local image = QXImage:new()
    if BUNNY_GROUPED then
        image:setTexture(textures[math.floor((i - 1) * #textures / count) + 1])
    else
        image:setTexture(textures[(i - 1) % #textures + 1])
    end
    if BUNNY_SCALE_X then
        image:setScaleX(BUNNY_SCALE_X)
    end
    xs[i] = rand() * (width - 26)
    ys[i] = rand() * (height - 37)
    vxs[i] = rand() * 10 - 5
    vys[i] = rand() * 10 - 5
    image:setPositionX(xs[i])
    image:setPositionY(ys[i])
    stage:addChild(image)
    images[i] = image
end

-- Text fields in a grid over the bunnies, each showing a number that
-- changes every frame, as a UI's counters do.
local fields = {}
for i = 1, TEXT_FIELDS or 0 do
    local field = QXTextField:new()
    field:setTextFont("SimSun", 12)
    field:setTextColor(0xFFFFFF, 0x000000, 0, false)
    field:setText("score 0")
    field:setPositionX(((i - 1) % 6) * 130 + 10)
    field:setPositionY(math.floor((i - 1) / 6) * 20 + 10)
    stage:addChild(field)
    fields[i] = field
end
if #fields > 0 then
    local tick = 0
    stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function(event)
        tick = tick + 1
        for i = 1, #fields do
            fields[i]:setText("score " .. (tick * 7 + i))
        end
    end))
end

-- Still images: placed once, never moved.
if BUNNY_STATIC then
    return
end

local maxX, maxY = width - 26, height - 37
-- Looked up once: each call then skips the walk up the class tables.
local setPositionX, setPositionY = QXDisplayObject.setPositionX, QXDisplayObject.setPositionY
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function(event)
    for i = 1, count do
        local x, y, vx, vy = xs[i] + vxs[i], ys[i] + vys[i], vxs[i], vys[i] + gravity
        if x > maxX then x = maxX; vx = -vx elseif x < 0 then x = 0; vx = -vx end
        if y > maxY then y = maxY; vy = -vy * 0.85 elseif y < 0 then y = 0; vy = 0 end
        xs[i], ys[i], vxs[i], vys[i] = x, y, vx, vy
        local image = images[i]
        setPositionX(image, x)
        setPositionY(image, y)
    end
end))
