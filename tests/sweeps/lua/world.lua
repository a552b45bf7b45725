-- The populated world the sweeps walk, in parts a door builds fresh: a scene
-- loaded from files (terrain in texture layers, flowers, water, lamps, scene
-- objects, two weathers), a tile map with its units and path finder, a tree
-- of every widget, an effect of particle systems with every emitter and
-- affector, a cut-scene with nodes, events and cameras, characters (a main
-- role with its avatar parts, horse and wings; an avatar with every part),
-- and one of every display class. The files are the repository's fixtures
-- (the host copies them into the work folder) and the test models written
-- at build time; the scene's files are made once per work folder from a
-- scene built here and saved (QXPlatform:saveSceneFile), then every build
-- loads them.
--
-- Each part answers its objects in W (W.scene, W.layout, ...; W.roots names
-- those discovery starts from), string hints for arguments in W.hints, and
-- its owner's work in world.parts[name].work: lines of the door's own source
-- (brushes, bakes, saves, reloads, input, replays) that end every door built
-- on it, so a reproducer holds them. What a part makes with new goes into
-- W.made, and the teardown deletes it in reverse order.
--
-- Where a list of classes is wanted (every widget, every emitter, every
-- affector, every display class) it comes from the API records, never by
-- hand.

local world = {parts = {}}
local sweep, api

local function P(x, y)
    return sweep.P(x, y)
end

local function made(W, v)
    W.made = W.made or {}
    W.made[#W.made + 1] = v
    return v
end

-- Constructible classes derived from base, in the records' order.
local function constructible(base)
    local list = {}
    for _, c in ipairs(api.order) do
        if c.byName.new and api.isA(c.path, base) and api.tableOf(c.path) then list[#list + 1] = c.path end
    end
    return list
end
world.constructible = constructible

local function new(W, path)
    local t = api.tableOf(path)
    local ok, v = pcall(t.new, t)
    if ok and type(v) == "userdata" then return made(W, v) end
    return nil
end

-- Makes v a root of discovery as W[name].
local function root(W, name, v)
    if v == nil then return end
    W[name] = v
    W.roots = W.roots or {}
    W.roots[#W.roots + 1] = name
end

-- Every display object under top (breadth first, at most `most`), each a
-- root named prefix1, prefix2, ...
local function rootTree(W, prefix, top, most)
    local queue, n = {top}, 0
    local i = 1
    while i <= #queue and n < most do
        local node = queue[i]
        i = i + 1
        local ok, count = pcall(function() return node:numChildren() end)
        for k = 0, (ok and count or 0) - 1 do
            local okC, child = pcall(function() return node:getChildAt(k) end)
            if okC and child and n < most then
                n = n + 1
                root(W, prefix .. n, child)
                queue[#queue + 1] = child
            end
        end
    end
end

local function layers()
    return {map = QXLayer:mapLayer(), effect = QXLayer:effectLayer(), ui = QXLayer:uiLayer(), shape = QXLayer:shapeLayer()}
end

local function fileExists(path)
    local f = io.open(path, "rb")
    if f then f:close() end
    return f ~= nil
end

local function copyFile(from, to)
    local f = io.open(from, "rb")
    if not f then return false end
    local bytes = f:read("*a")
    f:close()
    local g = io.open(to, "wb")
    if not g then return false end
    g:write(bytes)
    g:close()
    return true
end

function world.init(s)
    sweep = s
    api = s.api
end

-- --- fixtures made once per work folder -----------------------------------------

local function makeSceneFiles()
    local scene = QXScene:new()
    scene:initWithEmpty(2, 2, 8, 32, 32, 1)
    local terrain = scene:getTerrain()
    local E = QXTerrainEditor
    E:increaseHeightVals(terrain, P(160, 160), 96, 60)
    E:increaseHeightVals(terrain, P(380, 380), 64, -40)
    scene:genTerrainHeight()
    E:increaseBlendAlphaData(terrain, P(256, 256), 800, 25, "images/grass.png")
    E:increaseBlendAlphaData(terrain, P(160, 160), 80, 40, "images/rock.png")
    E:increaseBlendAlphaData(terrain, P(380, 380), 80, 40, "images/sand.png")
    E:increaseColorVal(terrain, P(256, 256), 128, 20, 0xFF8040)
    E:increaseShadowAlphaData(terrain, P(100, 100), 64, 20)
    for _, c in ipairs({{380, 380}, {300, 420}}) do
        E:increaseWater(terrain, P(c[1], c[2]), 0, -20, 0x3070C0, "images/water.png")
    end
    for i = 1, 12 do
        E:increaseFlower(terrain, P(80 + i * 6, 360), 24, 16, 0xFFFFFF, "images/flower.png")
    end
    for i = 1, 3 do
        local box = QXEntity:new()
        box:setMesh("models/cube.mesh")
        box:setPosition(140 + i * 40, 300, scene:getTerrainHeight(140 + i * 40, 300))
        local record = scene:addSceneObj(box)
        record.file = "models/cube.mesh"
        record.name = "box" .. i
        record.type = i - 1
        record.openBake = true
    end
    for i = 1, 2 do
        local post = QXEntity:new()
        post:setMesh("models/cube.mesh")
        local lamp = scene:addLamp(post)
        lamp.file = "models/cube.mesh"
        lamp.name = "lamp" .. i
        lamp.position = QXVector3(100 + i * 150, 200, scene:getTerrainHeight(100 + i * 150, 200) + 40)
        lamp.color = QXColor(1, 0.7, 0.3, 1)
        lamp.range = 160
        lamp.strength = 1.5
    end
    scene:addWeather(1)
    local grid = scene:getMap():getAStar()
    for y = 0, 15 do
        for x = 8, 15 do grid:setWeatherID(x * 32, y * 32, 1) end
    end
    scene:genLightBake()
    local ok = QXPlatform:instance():saveSceneFile("world/town.xml", scene)
    scene:delete()
    if not ok then error("the scene's files could not be written") end
end

-- The tile map's pictures: the tiles of file 1 and the occlusion pictures,
-- from the sample images.
local function makeTileFiles()
    for i = 0, 3 do
        copyFile("images/coin_0.png", "tiles/1/" .. i .. ".png")
        copyFile("images/coin_1.png", "occ/1/" .. i .. ".png")
        copyFile("images/ball.png", string.format("tiles/1/%05d.png", i + 1))
    end
end

function world.prepare()
    local stage = QXStage:instance()
    local L = layers()
    for _, name in ipairs({"map", "effect", "ui", "shape"}) do stage:addChild(L[name]) end
    QXUIManager:init(L.ui)
    -- The water draws with the engine's noise texture, "tex_noise".
    local assets = QXAssets:instance()
    world.keepListener = QXFunction(function() end)
    assets:loadTexture("images/noise.png", "tex_noise", world.keepListener)
    assets:loadTexture("images/ball.png", "tex_white", world.keepListener)
    sweep.waitUntil(function() return assets:getTexture("tex_noise") ~= nil end, 100)
    if not fileExists("tiles/1/0.png") then makeTileFiles() end
    if not fileExists("world/town.xml") then makeSceneFiles() end
    -- Drawn as a game draws: the grab image captures the map layer (which
    -- runs the shadow and reflection maps' cycle first), and the shadow map
    -- is asked for every frame.
    QXGrabImage:instance():createTexture(160, 120)
    QXShadowMap:instance():createTexture(64, 64)
    QXReflectionMap:instance():createTexture(64, 64)
    world.frameListener = QXFunction(function()
        QXRenderer.sUpdateShadowMap = true
    end)
    sweep.keepListener(QXStage:instance(), QXEvent.ENTER_FRAME, world.frameListener)
    sweep.frames(2)
end

-- Back to the world before any part: every layer empty, no listener the
-- doors added, the maps and the grab image without target.
local function reset()
    local stage = QXStage:instance()
    local L = layers()
    pcall(function()
        for i = stage:numChildren() - 1, 0, -1 do
            local child = stage:getChildAt(i)
            local keep = false
            for _, layer in pairs(L) do if rawequal(child, layer) then keep = true end end
            if not keep then stage:removeChildAt(i, false) end
        end
    end)
    for _, name in ipairs({"map", "effect", "ui", "shape"}) do
        pcall(function() L[name]:removeChildren(false) end)
        pcall(function() stage:addChild(L[name]) end)
    end
    sweep.dropListeners()
    pcall(function() QXShadowMap:instance():setTarget(nil) end)
    pcall(function() QXReflectionMap:instance():setTarget(nil) end)
    pcall(function()
        local grab = QXGrabImage:instance()
        grab:setPostBloom(false)
        grab:setPostDepthBlur(false)
        grab:setTargetLayer(L.map)
        L.effect:addChild(grab, 0)
    end)
    pcall(function()
        QXRenderer.sOpenShadowMap = true
        QXRenderer.sOpenReflectionMap = true
    end)
    pcall(function() QXScheduler:instance():setSpeed(1) end)
    pcall(function() QXMap.sRoleCont = nil end)
    pcall(function() QXUIManager.sTouchComp = nil end)
    pcall(function() QXAssets.FOR_EDITOR = false end)
    pcall(function() QXStoryManager:instance():init(nil, nil) end)
    pcall(function() QXUIManager:init(L.ui) end)
    pcall(function()
        local camera = QXRenderContext.sCamera
        camera:lookAt(256, -200, 400, 256, 256, 0)
        camera:perspective(45, 800, 600, 10, 8000)
    end)
end

function world.build(name, W)
    local part = world.parts[name]
    if not part then error("no part " .. tostring(name)) end
    reset()
    W.part = name
    W.made = {}
    W.hints = {}
    W.root = QXSprite:new()
    made(W, W.root)
    part.build(W)
    -- The maps draw what the part shows unless the part chose.
    for _, map in ipairs({QXShadowMap:instance(), QXReflectionMap:instance()}) do
        pcall(function() if not map:getTarget() then map:setTarget(W.root) end end)
    end
    W.roots = W.roots or {}
end

function world.teardown(W)
    local list = W.made or {}
    for i = #list, 1, -1 do
        local v = list[i]
        if not tolua.isnull(v) then pcall(function() v:delete() end) end
    end
    W.made = {}
    reset()
    collectgarbage("collect")
    sweep.frames(2)
    collectgarbage("collect")
end

-- --- the parts ---------------------------------------------------------------------------

-- A scene from files: terrain in layers, water, flowers, lamps, objects and
-- weathers, drawn under the shadow and reflection maps.
local function buildScene(W, editor)
    QXLayer:mapLayer():addChild(W.root)
    -- A scene made while the editor switch is on keeps its pieces in
    -- layers of their own (terrain chunks, flowers, objects, lamps).
    QXAssets.FOR_EDITOR = editor
    W.scene = made(W, QXScene:new())
    QXAssets.FOR_EDITOR = false
    W.root:addChild(W.scene)
    W.scene:setSceneFile("world/town.xml")
    sweep.waitUntil(function() return W.scene:getScenePercent() >= 1 and W.scene:getTerrain() ~= nil end, 300)
    W.walker = made(W, QXShape3D:new())
    W.walker:drawAxisBox(QXVector3(-8, -8, 0), QXVector3(8, 8, 16))
    W.scene:addChild(W.walker)
    -- Enough shapes for the scene's octree to split: the getters reach its
    -- nodes (getOctree():getChildAt(i)) as well as its objects.
    for i = 1, 9 do
        local shape = made(W, QXShape3D:new())
        shape:drawAxisBox(QXVector3(-4, -4, 0), QXVector3(4, 4, 8))
        shape:setPosition(40 * i, 30 * (i % 3) + 20, 0)
        W.scene:getOctree():addChild(shape)
    end
    QXShadowMap:instance():setTarget(W.scene)
    QXReflectionMap:instance():setTarget(W.scene)
    W.roots = {"scene", "walker"}
    root(W, "terrain", W.scene:getTerrain())
    root(W, "sceneMap", W.scene:getMap())
    for i = 0, 2 do root(W, "record" .. (i + 1), W.scene:getSceneObjAt(i)) end
    for i = 0, 1 do root(W, "lamp" .. (i + 1), W.scene:getLampAt(i)) end
    if editor then
        rootTree(W, "flower", W.scene:getFlowerLayer(), 6)
        rootTree(W, "chunk", W.scene:getTerrainLayer(), 4)
        rootTree(W, "object", W.scene:getSceneObjLayer(), 4)
        rootTree(W, "lampObject", W.scene:getLampLayer(), 2)
    end
    rootTree(W, "water", W.scene:getWaterLayer(), 4)
    W.hints = {"box1", "lamp1", "world/town.xml", "images/grass.png", "images/water.png", "images/flower.png"}
    sweep.frames(2)
end

local sceneWork = {
    {frames = 2},
    "W.walker:setPosition(300, 300, 10); W.scene:updateWeather(300, 300)",
    "QXTerrainEditor:increaseHeightVals(W.scene:getTerrain(), P(160, 160), 96, 20)",
    "QXTerrainEditor:increaseBlendAlphaData(W.scene:getTerrain(), P(200, 200), 64, 30, 'images/sand.png')",
    "QXTerrainEditor:eraseBlendAlphaData(W.scene:getTerrain(), 0, 1)",
    "QXTerrainEditor:increaseWater(W.scene:getTerrain(), P(100, 400), 0, -5, 0x3070C0, 'images/water.png')",
    "QXTerrainEditor:increaseFlower(W.scene:getTerrain(), P(300, 100), 32, 12, 0xFFFFFF, 'images/flower.png')",
    "QXTerrainEditor:increaseFlower(W.scene:getTerrain(), P(100, 360), 32, 12, 0xFFFFFF, 'images/flower.png', true)",
    "QXTerrainEditor:increaseLevelling(W.scene:getTerrain(), P(256, 256), 48, 10, true)",
    "QXTerrainEditor:increaseColorVal(W.scene:getTerrain(), P(256, 256), 48, 10, 0x80FF80)",
    "QXTerrainEditor:increaseShadowAlphaData(W.scene:getTerrain(), P(256, 256), 48, 10)",
    "W.scene:genTerrainHeight()",
    "W.scene:genLightBake()",
    "W.scene:updateWeather(400, 100)",
    {frames = 3},
    "QXPlatform:instance():saveSceneFile('out/town.xml', W.scene)",
    "QXPlatform:instance():saveMap('out/town.map', W.scene:getMap(), 'out/')",
    "W.scene:setSceneFile('world/town.xml')",
    {wait = "W.scene:getScenePercent() >= 1", max = 200},
    {frames = 2},
}

-- A scene from files: terrain in layers, water, flowers, lamps, objects and
-- weathers, drawn under the shadow and reflection maps; and the same scene
-- loaded in the editor's form.
world.parts.scene = {build = function(W) buildScene(W, false) end, work = sceneWork}
world.parts.editor = {build = function(W) buildScene(W, true) end, work = sceneWork}

-- A tile map from a map file, its picture units (plain and animated) and
-- occlusion pictures, its minimap and its path finder.
world.parts.map = {
    build = function(W)
        QXLayer:mapLayer():addChild(W.root)
        local camera = QXRenderContext.sCamera
        camera:ortho(800, 600, 1, 4000)
        camera:lookAt(400, 300, -1000, 400, 300, 0, QXVector3(0, -1, 0))
        QXMap.sTilePicPath = "tiles/"
        QXMap.sOccPicPath = "occ/"
        W.roleLayer = made(W, QXSprite:new())
        W.root:addChild(W.roleLayer)
        QXMap.sRoleCont = W.roleLayer
        W.map = made(W, QXMap:new())
        W.root:addChild(W.map)
        -- The map file's bytes, as a game's own download would hand them
        -- over (the asset queue keeps ".map" files as maps of its own).
        local f = assert(io.open("maps/maze.map", "rb"))
        local data = f:read("*a")
        f:close()
        local bytes = made(W, QXByteArray:new())
        bytes:init(#data)
        bytes:writeBuff(data, #data)
        bytes:setPosition(0)
        W.bytes = bytes
        W.map:init(bytes, "maps/maze.map")
        local grid = W.map:getAStar()
        local tw, th = math.max(grid:getTileSizeX(), 1), math.max(grid:getTileSizeY(), 1)
        for row = 0, math.min(grid:getTileYNum(), 6) - 1 do
            for col = 0, math.min(grid:getTileXNum(), 6) - 1 do
                local x, y = col * tw + 1, row * th + 1
                grid:setPicFile(x, y, 1)
                grid:setPicID(x, y, (col + row) % 4)
                if (col + row) % 3 == 0 then grid:setPicAnim(x, y, 0x82) end
                if (col * row) % 4 == 1 then
                    grid:setOccFile(x, y, 1)
                    grid:setOccID(x, y, col % 4)
                end
            end
        end
        W.map:initMapQueue(0)
        W.map:initMinimap("images/ball.png")
        W.map:updateQueue(0, 0)
        W.grid = grid
        sweep.waitUntil(function() return W.map:getMapUnit(0, 0) ~= nil end, 60)
        sweep.frames(4)
        W.path = grid:findPath(tw / 2, th / 2, tw * 5.5, th * 5.5, 3, true)
        W.roots = {"map", "roleLayer"}
        root(W, "path", W.path)
        root(W, "unit", W.map:getMapUnit(1, 1, true))
        W.hints = {"maps/maze.map", "images/ball.png", "tiles/"}
    end,
    work = {
        {frames = 2},
        "W.map:updateQueue(64, 64, 1)",
        "W.map:getAStar():findPath(8, 8, 120, 120, 3, true)",
        "V.found = QXFunction(function(path) end, 'QXPointVector'); W.map:getAStar():findPath(8, 8, 150, 90, 3, false, V.found)",
        "W.map:getAStar():setBlock(1, 1, true); W.map:getAStar():setWalkable(40, 40, false)",
        "W.map:setMapUnit(1, 1, W.map:getMapUnit(0, 0), false, false, true)",
        {frames = 3},
        "W.map:updateQueue(200, 200, 2)",
        "QXPlatform:instance():saveMap('out/maze.map', W.map, 'out/')",
        "W.bytes:setPosition(0); W.map:init(W.bytes, 'maps/maze.map')",
        "W.map:initMapQueue(0); W.map:updateQueue(0, 0)",
        {frames = 3},
    },
}

-- Every widget: the layout file's tree (tab, check boxes, list and items,
-- scroll bars, progress, text area, combo, text input, rich text) and one of
-- every constructible component class more, under the UI manager.
world.parts.widgets = {
    build = function(W)
        local ui = QXLayer:uiLayer()
        W.layout = made(W, QXLayout:new())
        ui:addChild(W.layout)
        W.layout:setLayout("ui/widgets.xml")
        sweep.waitUntil(function() return W.layout:isInited() end, 200)
        W.extra = made(W, QXComponent:new())
        W.extra:initWithEmpty()
        W.extra:setName("extra")
        W.extra:setWidth(400)
        W.extra:setHeight(200)
        W.extra:setPositionX(380)
        W.extra:setPositionY(20)
        ui:addChild(W.extra)
        local n = 0
        for _, path in ipairs(constructible("QXComponent")) do
            local c = new(W, path)
            if c then
                n = n + 1
                pcall(function() c:initWithEmpty() end)
                pcall(function() c:setName("w" .. n) end)
                pcall(function() c:setWidth(60); c:setHeight(20); c:setPositionX((n % 6) * 64); c:setPositionY(math.floor(n / 6) * 24) end)
                pcall(function() c:setTitleText("w" .. n) end)
                W.extra:addChild(c)
            end
        end
        W.field = made(W, QXTextField:new())
        W.field:setText("a field")
        W.extra:addChild(W.field)
        W.roots = {"layout", "extra", "field"}
        rootTree(W, "w", W.layout, sweep.long and 80 or 40)
        W.hints = {"tab", "list", "combo", "name", "area", "links", "bar", "tab.btns.one", "list.content.row", "w1"}
        sweep.frames(2)
    end,
    work = {
        {frames = 2},
        "qxsweep.pointer(20, 50); qxsweep.button(1, true)",
        {frames = 1},
        "qxsweep.button(1, false)",
        {frames = 1},
        "qxsweep.pointer(400, 310); qxsweep.button(1, true)",
        {frames = 1},
        "qxsweep.button(1, false); qxsweep.wheel(2)",
        {frames = 1},
        "qxsweep.pointer(340, 350); qxsweep.button(1, true)",
        {frames = 1},
        "qxsweep.button(1, false); qxsweep.text('ab'); qxsweep.key(42, true)",
        {frames = 1},
        "qxsweep.key(42, false); qxsweep.pointer(360, 60); qxsweep.button(3, true)",
        {frames = 1},
        "qxsweep.button(3, false); qxsweep.pointer(100, 100)",
        "W.layout:setWidth(640); W.layout:updateSize(); W.layout:updatePosition()",
        "V.xml = QXPlatform:instance():createXML(); V.xml:init('component'); W.layout:saveXML(V.xml)",
        "W.layout:clone(W.extra, -1)",
        "W.layout:setLayout('ui/widgets.xml')",
        {wait = "W.layout:isInited()", max = 100},
        {frames = 2},
    },
}

-- An effect from a file (particle systems in groups) and one of particle
-- systems made here, one for every emitter class, with every affector class
-- and a keyframe record for each.
world.parts.effect = {
    build = function(W)
        QXLayer:effectLayer():addChild(W.root)
        W.fileEffect = made(W, QXEffectSystem:new())
        W.fileEffect:setEffect("effects/hit.effect")
        W.root:addChild(W.fileEffect)
        W.effect = made(W, QXEffectSystem:new())
        W.root:addChild(W.effect)
        local affectors = {}
        for _, c in ipairs(api.order) do
            if api.isA(c.path, "QXParticleAffector") and c.byName.createObj and api.tableOf(c.path) then
                affectors[#affectors + 1] = c.path
            end
        end
        local n = 0
        for _, c in ipairs(api.order) do
            if api.isA(c.path, "QXParticleEmitter") and c.path ~= "QXParticleEmitter" and c.byName.createObj then
                local system = made(W, QXParticleSystemRender:new())
                n = n + 1
                system:setName("system" .. n)
                system.quota = 12
                local ok, emitter = pcall(function() return api.tableOf(c.path):createObj() end)
                if ok and emitter then
                    emitter.emission_rate = 20
                    emitter.emission_forever = true
                    system.emitter = emitter
                end
                for k = n, #affectors, 4 do
                    local okA, affector = pcall(function() return api.tableOf(affectors[k]):createObj() end)
                    if okA and affector then
                        local kind = QXParticleSystem:getAffectorType(affector)
                        local record = kind and QXParticleSystem:createController(kind)
                        if record then affector:addController(record) end
                        system:addAffector(affector)
                    end
                end
                pcall(function() system:setTexName("images/spark.png") end)
                W.effect:addParticleSystem(system)
            end
        end
        W.effect.mDuration = 2
        W.effect:replay()
        W.fileEffect:replay()
        W.roots = {"effect", "fileEffect"}
        for i = 0, W.effect:getParticleCount() - 1 do
            local system = W.effect:getParticle(i)
            root(W, "system" .. (i + 1), system)
            root(W, "emitter" .. (i + 1), system.emitter)
            for k = 0, system:getAffectorCount() - 1 do
                root(W, string.format("affector%d_%d", i + 1, k + 1), system:getAffector(k))
            end
        end
        for i = 0, W.fileEffect:getParticleGroupCount() - 1 do root(W, "group" .. (i + 1), W.fileEffect:getParticleGroup(i)) end
        W.hints = {"system1", "system2", "Spark", "Smoke", "Tail", "burst", "effects/hit.effect"}
        sweep.frames(3)
    end,
    work = {
        {frames = 3},
        "W.effect:moveToTarget(QXVector3(100, 0, -100), nil, 50)",
        {frames = 2},
        "W.effect:stop(); W.effect:replay(); W.fileEffect:pause(); W.fileEffect:resume()",
        "V.xml = QXPlatform:instance():createXML(); V.xml:init('effect'); W.effect:saveXML(V.xml)",
        "W.fileEffect:setEffect('effects/hit.effect')",
        {frames = 3},
    },
}

-- A cut-scene from a file: a role node (avatar parts and a bound effect), an
-- effect node and a UI node, events of every kind, camera keyframes, played
-- with the manager's caption UI.
world.parts.story = {
    build = function(W)
        QXLayer:effectLayer():addChild(W.root)
        W.captions = made(W, QXLayout:new())
        W.captions:initWithEmpty()
        for _, name in ipairs({"top", "bottom", "left", "right", "text", "skip"}) do
            local c = made(W, QXComponent:new())
            c:setName(name)
            c:setWidth(100)
            c:setHeight(20)
            W.captions:addChild(c)
        end
        W.uiRoot = made(W, QXComponent:new())
        QXLayer:uiLayer():addChild(W.uiRoot)
        QXStoryManager:instance():init(W.captions, W.uiRoot)
        W.story = made(W, QXStory:new())
        W.root:addChild(W.story)
        W.story:setStory("stories/sweep.story")
        sweep.waitUntil(function() return W.story:getNodeCount() > 0 end, 200)
        W.story:start()
        sweep.frames(6)
        W.roots = {"story", "captions", "uiRoot"}
        for i = 0, W.story:getNodeCount() - 1 do
            local node = W.story:getNode(i)
            root(W, "node" .. (i + 1), node)
            for k = 0, node:getEventCount() - 1 do root(W, string.format("event%d_%d", i + 1, k + 1), node:getEvent(k)) end
        end
        for i = 0, W.story:getCameraCount() - 1 do root(W, "camera" .. (i + 1), W.story:getCamera(i)) end
        W.hints = {"hero", "fire", "board", "stories/sweep.story"}
    end,
    work = {
        {frames = 4, ms = 100},
        "W.story:pause()",
        {frames = 1},
        "W.story:resume()",
        {frames = 4, ms = 250},
        "V.xml = QXPlatform:instance():createXML(); V.xml:init('story'); W.story:saveXML(V.xml)",
        "W.story:stop(); W.story:start()",
        {frames = 3, ms = 500},
        "W.story:setStory('stories/sweep.story')",
        {frames = 3},
    },
}

-- Characters: a main role from an avatar text (body, weapon, hair, face and
-- animation set) riding a horse with wings and a bound effect, and an
-- avatar with every part set one by one.
world.parts.character = {
    build = function(W)
        QXLayer:mapLayer():addChild(W.root)
        local camera = QXRenderContext.sCamera
        camera:lookAt(0, -9, 4.5, 0, 0, 0.8)
        camera:perspective(45, 800, 600, 0.5, 100)
        W.hero = made(W, QXMainRole:new())
        W.hero:setAvatarTxt("models/hero.txt")
        W.hero:setHorseUrl("models/arm.mesh")
        W.hero:setWingUrl("models/swing.mesh")
        W.hero:setPlaySound(false)
        W.hero:setMoveSpeed(2)
        W.root:addChild(W.hero)
        W.avatar = made(W, QXAvatar:new())
        W.avatar:setAnimSet("models/arm.txt")
        W.avatar:setEntity(QXAvatar.PART_BODY, "models/arm.mesh", false)
        W.avatar:setEntity(QXAvatar.PART_WEAPON, "models/swing.mesh", false)
        W.avatar:setEntity(QXAvatar.PART_HAIR, "models/cube.mesh", false)
        W.avatar:setEntity(QXAvatar.PART_FACE, "models/ribbon.mesh", false)
        W.avatar:setPlaySound(false)
        W.avatar:setPosition(2, 0, 0)
        W.root:addChild(W.avatar)
        sweep.waitUntil(function() return W.avatar:getAnimSet() ~= nil and W.hero:getAnimSet() ~= nil end, 150)
        W.avatar:setAnimName("attack", "attack")
        W.avatar:setEffectSystem("effects/swing.effect", true)
        W.hero:setAnimName("wave", "wave")
        W.hero:setEffectSystem("effects/hit.effect", true)
        W.entity = made(W, QXEntity:new())
        W.entity:setMesh("models/arm.mesh")
        W.entity:setBindParent(W.avatar, "elbow")
        sweep.frames(4)
        W.roots = {"hero", "avatar", "entity"}
        W.hints = {"body", "weapon", "hair", "face", "effects/swing.effect", "effects/hit.effect", "models/arm.mesh", "elbow"}
    end,
    work = {
        {frames = 3},
        "W.hero:startMove(2, 2, 'wave')",
        {frames = 3, ms = 100},
        "W.hero:updateMove(0.1); W.hero:stopMove('idle', 0)",
        "W.avatar:setAnimName('wave', 'idle'); W.avatar:setBeAttack(true, 50)",
        "W.hero:setHorseUrl('models/cube.mesh'); W.hero:setWingUrl('')",
        {frames = 3},
        "V.bytes = QXByteArray(); W.hero:writeByteArray(V.bytes)",
        "W.avatar:setEntity(QXAvatar.PART_WEAPON, 'models/cube.mesh', false)",
        "W.hero:setAvatarTxt('models/hero.txt')",
        {frames = 4},
    },
}

-- One of every constructible display class, each given what it shows (a
-- texture, frames, text, a shape), a render texture drawn into, and the
-- grab image capturing a layer of them.
world.parts.display = {
    build = function(W)
        QXLayer:shapeLayer():addChild(W.root)
        local n = 0
        W.objects = {}
        for _, path in ipairs(constructible("QXDisplayObject")) do
            local o = new(W, path)
            if o then
                n = n + 1
                W.objects[#W.objects + 1] = o
                pcall(function() o:setName("d" .. n) end)
                pcall(function() o:setPositionX((n % 8) * 90); o:setPositionY(math.floor(n / 8) * 60) end)
                pcall(function() o:setTextureFile("images/ball.png") end)
                pcall(function() o:setFrameUrls("images/coin_", 0, 2, false); o:setFrameRate(10) end)
                pcall(function() o:setText("d" .. n) end)
                pcall(function() o:initWithEmpty() end)
                pcall(function() o:setPenColor(1, 0.5, 0.2, 1); o:drawRect(P(0, 0), P(20, 20)) end)
                pcall(function() o:create(16, 16) end)
                W.root:addChild(o)
            end
        end
        W.texture = made(W, QXRenderTexture:new())
        W.texture:create(64, 64)
        W.shown = made(W, QXImage:new())
        W.shown:setTexture(W.texture)
        W.root:addChild(W.shown)
        sweep.frames(3)
        W.roots = {"root", "texture", "shown"}
        for i, o in ipairs(W.objects) do root(W, "d" .. i, o) end
        W.hints = {"d1", "d2", "images/ball.png", "images/coin_"}
    end,
    work = {
        {frames = 2},
        "W.texture:draw(W.root)",
        "W.texture:setColor(0.5, 0.5, 0.5, 1); W.texture:draw(W.shown)",
        {frames = 2},
        "W.root:setRotationZ(30); W.root:setAlpha(0.5); W.root:setClipRect(0, 0, 300, 200)",
        {frames = 2},
    },
}

-- The services alone: what their getters and the class tables' static
-- functions answer before any part is built.
world.parts.services = {
    build = function(W)
        W.roots = {}
        -- Lists a script fills, for their element getters.
        local points = made(W, QXPointVector:new())
        points:push(1, 2)
        points:push(3, 4)
        root(W, "points", points)
        local list = made(W, QXObjectVector:new())
        list:push(W.root)
        list:push(QXStage:instance())
        root(W, "objects", list)
        local types = made(W, QXTypeVector:new())
        pcall(function() types:push(QXImage.sType) end)
        root(W, "types", types)
        local props = made(W, QXTweenProp:new())
        props:push("alpha", 0.5, 0, nil)
        root(W, "props", props)
        root(W, "imageType", QXImage.sType)
        root(W, "box", made(W, QXAxisBox:new()))
        root(W, "line", made(W, QXLine:new()))
        root(W, "plane", made(W, QXPlane:new()))
        root(W, "frustum", made(W, QXFrustum:new()))
        root(W, "rectangle", made(W, QXRectangle:new(1, 2, 30, 40)))
        root(W, "xml", QXPlatform:instance():createXML())
        pcall(function() W.xml:init("root"); W.xml:insert("child") end)
        made(W, W.xml)
        W.hints = {"QXImage", "images/ball.png", "tex_noise", "point", "box", "linear_force", "colour", "child"}
    end,
    work = {{frames = 2}},
}

world.order = {"services", "display", "scene", "editor", "map", "widgets", "effect", "story", "character"}

return world
