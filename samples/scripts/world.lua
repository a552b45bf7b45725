-- The world: a scene made in script on a 4 x 4-chunk terrain. The height
-- brush raises a hill and digs a hollow; the texture brush paints the
-- ground in three layers (grass everywhere, rock on the hill, sand in the
-- hollow); the water brush fills the pond; flowers grow in a meadow; three
-- boxes stand as scene objects, and two lamps are baked into the ground.
-- Its two weathers come from scenes/weathers.xml: a clear day (id 0) over
-- the left half of its map and a storm (id 1), with lightning every 3000 ms,
-- over the right half. A walker crosses the scene and back; each step asks
-- for the weather of the cell under it, and the light blends to the new one
-- over a second. (The file starts with its root element: the engine's
-- reader would take a declaration before it for the root.)

-- Points come out of a point vector (scripts have no other way to make one).
local points = QXPointVector()
points:push(0, 0)
local function at(x, y)
    points:clear()
    points:push(x, y)
    return points:get(0)
end

-- The scene's unit: a cell is 32 units, the whole ground 1024 x 1024. The
-- weathers' fog, the water's depth (opaque from 100 down) and the lamps'
-- ranges are all in these units.
local CELL = 32
local function cells(n)
    return n * CELL
end

local function build(page, scene, status)
    -- 4 x 4 chunks of 8 x 8 cells.
    scene:initWithEmpty(4, 4, 8, CELL, CELL, 2)
    local terrain = scene:getTerrain()
    local editor = QXTerrainEditor
    editor:increaseHeightVals(terrain, at(cells(9), cells(21)), cells(7), 160)
    editor:increaseHeightVals(terrain, at(cells(23), cells(12)), cells(5), -110)
    scene:genTerrainHeight()

    -- Texture layers: the first texture a chunk gets is its base; each
    -- further one is painted on where the brush goes (strength 25 paints it
    -- fully at the brush's centre).
    editor:increaseBlendAlphaData(terrain, at(cells(16), cells(16)), cells(40), 25, "images/grass.png")
    editor:increaseBlendAlphaData(terrain, at(cells(9), cells(21)), cells(5), 40, "images/rock.png")
    editor:increaseBlendAlphaData(terrain, at(cells(23), cells(12)), cells(7), 40, "images/sand.png")
    -- The pond: water at height -20 over the hollow, in each of its chunks.
    for _, c in ipairs({{20, 9}, {26, 9}, {20, 15}, {26, 15}}) do
        editor:increaseWater(terrain, at(cells(c[1]), cells(c[2])), 0, -20, 0x3070C0, "images/water.png")
    end

    -- Boxes standing on the ground, each a scene object of its own.
    for i, x in ipairs({13, 17, 21}) do
        local box = QXShape3D:new()
        box:setPenColor(0.85, 0.65 - i * 0.15, 0.3, 1)
        box:drawAxisBox(QXVector3(-20, -20, 0), QXVector3(20, 20, 40))
        box:setPosition(cells(x), cells(24), scene:getTerrainHeight(cells(x), cells(24)))
        scene:getOctree():addChild(box)
        scene:addSceneObj(box)
    end

    -- Two warm lamps, each on a post, baked into the ground and the water.
    for _, place in ipairs({{15, 20}, {7, 8}}) do
        local x, y = cells(place[1]), cells(place[2])
        local ground = scene:getTerrainHeight(x, y)
        local post = QXShape3D:new()
        post:setPenColor(1, 0.85, 0.4, 1)
        post:drawAxisBox(QXVector3(-3, -3, 0), QXVector3(3, 3, 60))
        post:setPosition(x, y, ground)
        scene:getOctree():addChild(post)
        local lamp = scene:addLamp(post)
        lamp.position = QXVector3(x, y, ground + 60)
        lamp.color = QXColor(1, 0.7, 0.3, 1)
        lamp.range = cells(6)
        lamp.strength = 1.5
    end
    scene:genLightBake()

    -- The right half of the map is stormy.
    local grid = scene:getMap():getAStar()
    for y = 0, 31 do
        for x = 16, 31 do
            grid:setWeatherID(x, y, 1)
        end
    end

    -- The walker crosses the scene and back; the meadow grows for the first
    -- three seconds (the flower brush plants ten flowers a second, as if
    -- held down).
    local walker = QXShape3D:new()
    walker:setPenColor(0.2, 0.95, 0.95, 1)
    walker:drawAxisBox(QXVector3(-12, -12, 0), QXVector3(12, 12, 24))
    scene:addChild(walker)
    local storm = scene:getWeather(1)
    local wx, speed = cells(4), cells(3)
    local growing, last = 3, nil
    page:everyFrame(function(seconds)
        if growing > 0 then
            growing = growing - seconds
            editor:increaseFlower(terrain, at(cells(6), cells(8)), cells(3), 24, 0xFFFFFF, "images/flower.png")
        end
        wx = wx + speed * seconds
        if wx < cells(4) or wx > cells(28) then
            speed = -speed
            wx = math.max(cells(4), math.min(cells(28), wx))
        end
        walker:setPosition(wx, cells(16), scene:getTerrainHeight(wx, cells(16)))
        scene:updateWeather(wx, cells(16))
        local now = scene:getCurrWeather() == storm
        if now ~= last then
            last = now
            status(now and "Weather: storm (id 1): darker light, fog, lightning every 3 s" or
                       "Weather: clear day (id 0)")
        end
    end)
    scene:showWeatherEffect(true)
end

return {
    tab = "World",
    title = "The world",
    summary = "terrain, water, flowers, lamps, weather",
    caption = "A scene: terrain in three texture layers, a pond, flowers, baked lamps; the weather turns with the walker.",
    classes = {"QXScene", "QXTerrain", "QXTerrainEditor", "QXLamp", "QXSceneWeather", "QXShape3D", "QXAStar"},
    enter = function(page)
        local camera = QXRenderContext.sCamera
        camera:lookAt(cells(16), -cells(9), cells(17), cells(16), cells(15), 0)
        camera:perspective(45, page.WIDTH, page.HEIGHT, 10, 8000)
        local line = page:text(page.ui, "Loading the weathers...", 16, 566, 16, 0xFFE080, true)
        local function status(text)
            line:setText(text)
        end
        -- The water draws with the engine's noise texture, "tex_noise": the
        -- game names the picture that stands for it. (A load nobody listens
        -- for is dropped before it starts, hence the empty listener.)
        local assets = QXAssets:instance()
        if not assets:getTexture("tex_noise") then
            local listener = QXFunction(function() end)
            assets:loadTexture("images/noise.png", "tex_noise", listener)
            page:own(function() assets:removeLoad("images/noise.png", listener) end)
        end
        local scene = QXScene:new()
        page.back:addChild(scene)
        -- The weathers file names neither terrain nor map: the scene is
        -- inited as soon as it is read, and the terrain made then keeps its
        -- weathers.
        local built = false
        page:listen(scene, QXObjEvent.OBJ_INITED, function()
            if not built then
                built = true
                build(page, scene, status)
            end
        end)
        scene:setSceneFile("scenes/weathers.xml")
    end,
}
