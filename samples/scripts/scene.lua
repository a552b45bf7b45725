-- A small scene: an empty 4 x 4-chunk terrain with a hill raised by the
-- height brush, a pond filled by the water brush, three boxes placed as
-- scene objects, and a lamp whose light is baked into the ground around it.
-- Its two weathers come from scenes/weathers.xml: a clear day (id 0) over
-- the left half of its map and a storm (id 1) over the right half, whose
-- lightning brightens the scene every 3000 ms (the sample has no effect
-- files, so the storm brings light, fog and the lightning pulse only). A box
-- walking across the scene switches between them, and the light blends.
-- Everything else is made here. The file starts with its root element: the
-- engine's reader would take a declaration before it for the root.
if not (QXScene and QXScene.initWithEmpty and QXTerrainEditor) then
    return  -- a script state without the scene classes
end

-- Points come out of a point vector (scripts have no other way to make one).
local points = QXPointVector()
points:push(0, 0)
local function at(x, y)
    points:clear()
    points:push(x, y)
    return points:get(0)
end

-- 4 x 4 chunks of 8 x 8 cells of 1 unit, placed so that the camera of the
-- model sample looks over its near edge.
local scene = QXScene:new()
scene:setPosition(-15, -2, -0.5)
SAMPLE.mapLayer:addChild(scene)
SAMPLE.scene = scene

-- The ground, the water, the boxes and the lamp, once the weathers are read.
local function build()
    scene:initWithEmpty(4, 4, 8, 1, 1, 2)
    local terrain = scene:getTerrain()
    QXTerrainEditor:increaseHeightVals(terrain, at(8, 20), 6, 3)
    QXTerrainEditor:increaseHeightVals(terrain, at(24, 24), 5, -1)
    scene:genTerrainHeight()
    QXTerrainEditor:increaseWater(terrain, at(24, 24), 0, -0.2, 0x3060c0)

    -- Boxes standing on the ground, each a scene object of its own.
    for i, x in ipairs({6, 12, 18}) do
        local box = QXShape3D:new()
        box:setPenColor(0.8, 0.6 - i * 0.15, 0.3, 1)
        box:drawAxisBox(QXVector3(-0.5, -0.5, 0), QXVector3(0.5, 0.5, 1))
        box:setPosition(x, 6, scene:getTerrainHeight(x, 6))
        scene:getOctree():addChild(box)
        scene:addSceneObj(box)
    end

    -- A warm lamp between the boxes, baked into the terrain and the water.
    local lamp = scene:addLamp(nil)
    lamp.position = QXVector3(12 - 15, 8 - 2, 2)
    lamp.color = QXColor(1, 0.7, 0.3, 1)
    lamp.range = 10
    lamp.strength = 1.5
    scene:genLightBake()

    -- The right half of the map (cells of 1 unit) is stormy.
    local grid = scene:getMap():getAStar()
    for y = 0, 31 do
        for x = 16, 31 do
            grid:setWeatherID(x, y, 1)
        end
    end

    -- The walker crosses the scene and back; each step asks for the weather of
    -- the cell under it, and a new one blends in over a second.
    local walker = QXShape3D:new()
    walker:setPenColor(0.2, 0.9, 0.9, 1)
    walker:drawAxisBox(QXVector3(-0.3, -0.3, 0), QXVector3(0.3, 0.3, 0.6))
    scene:addChild(walker)
    local wx, step = 4, 0.05
    QXStage:instance():addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
        wx = wx + step
        if wx < 4 or wx > 28 then
            step = -step
        end
        walker:setPosition(wx, 16, scene:getTerrainHeight(wx, 16))
        scene:updateWeather(wx, 16)
    end))
    scene:showWeatherEffect(true)
end

-- The weathers file names neither terrain nor map: the scene is inited as
-- soon as it is read, and the empty terrain then keeps its weathers.
local built = false
scene:addEventListener(QXObjEvent.OBJ_INITED, QXFunction(function()
    if not built then
        built = true
        build()
    end
end))
scene:setSceneFile("scenes/weathers.xml")
