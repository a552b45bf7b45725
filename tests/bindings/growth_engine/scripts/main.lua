-- The growth sweep in the engine: the create-use-release cycles of scenes,
-- UI panels, 2D, particles and effects, sounds, textures by url, documents
-- and packs by url, each run for N and then 8N frames in one run without a
-- forced collection. A cycle makes its objects in one frame, lets them be drawn,
-- and frees them in the next. The Lua heap (its largest reading of a
-- window) and resident memory must stay within their slack from N to 8N.
-- QX_GROWTH_CYCLES sets N, QX_GROWTH_ONLY one cycle by name.
-- Trees (a scene, a panel, a sprite of pictures) go by removeFromParent(true):
-- deleting a container leaves its children alive and detached, so a game
-- that lets a panel go with delete keeps every text field it held (about
-- 16 KB of resident memory each, without end).
-- Packs opened by url take a few frames to arrive and unpack: their cycle
-- opens one, shows its twelve textures once all are in, and closes it with
-- removeResource (which disposes the pack) the frame after, four packs in
-- turn; its frames are counted like the others'.
local N = tonumber(os.getenv("QX_GROWTH_CYCLES") or "") or 20
local ONLY = os.getenv("QX_GROWTH_ONLY")
local HEAP_SLACK_KB = tonumber(os.getenv("QX_GROWTH_HEAP_SLACK_KB") or "") or 1536
local RESIDENT_SLACK_KB = tonumber(os.getenv("QX_GROWTH_RESIDENT_SLACK_KB") or "") or 160 * 1024

local stage = QXStage:instance()
stage:setFrameSleep(0)
local assets = QXAssets:instance()
local uiLayer = QXLayer:uiLayer()
local effectLayer = QXLayer:effectLayer()
local mapLayer = QXLayer:mapLayer()
stage:addChild(uiLayer)
stage:addChild(effectLayer)
stage:addChild(mapLayer)

local function residentKb()
    local status = io.open("/proc/self/status", "r")
    if not status then return 0 end
    local kb = 0
    for line in status:lines() do
        local value = line:match("^VmRSS:%s+(%d+)")
        if value then kb = tonumber(value) end
    end
    status:close()
    return kb
end

-- The pack cycle's state: the pack being opened, and its textures' urls.
local PACK_TEXTURES = 12
local pack = {index = 0, url = nil, closed = 0}
local onPackLoaded = QXFunction(function() end)
local function packTextureUrl(t)
    return string.format("packs/p%d/t%d.png", pack.index, t)
end
-- Opens the next pack, or shows its textures once they are all in; the
-- images to let go of then (none while the pack is on its way).
local function openedPack()
    if not pack.url then
        pack.index = (pack.index + 1) % 4
        pack.url = string.format("packs/p%d.pack", pack.index)
        -- With a listener: a request nobody listens to is dropped unsent.
        assets:loadFile(pack.url, onPackLoaded)
        return {}
    end
    if pack.shown then return {} end
    for t = 0, PACK_TEXTURES - 1 do
        if not assets:getTexture(packTextureUrl(t)) then return {} end
    end
    local images = {}
    for t = 0, PACK_TEXTURES - 1 do
        local image = QXImage:new()
        image:setTextureFile(packTextureUrl(t))
        image:setPositionX(t * 4)
        uiLayer:addChild(image)
        images[#images + 1] = image
    end
    pack.shown = true
    return images
end
-- Closes the pack whose textures were shown: its images go, the pack goes
-- by its url, and its textures, the queue's until then, by theirs.
local function closePack(held)
    if #held == 0 then return end
    for _, image in ipairs(held) do image:delete() end
    assets:removeResource(pack.url)
    assert(not assets:getPackFile(pack.url), "the closed pack is still the queue's")
    for t = 0, PACK_TEXTURES - 1 do
        local url = packTextureUrl(t)
        local texture = assets:getTexture(url)
        assets:removeResource(url)
        if texture then texture:delete() end
    end
    pack.url, pack.shown = nil, nil
    pack.closed = pack.closed + 1
end

-- Each cycle: make(k) answers what free(held) lets go of a frame later.
local cycles = {
    {"scene with terrain and shapes", function(k)
        local scene = QXScene:new()
        scene:initWithEmpty(1, 1, 8, 32, 32, 1)
        QXTerrainEditor:increaseHeightVals(scene:getTerrain(), QXPoint(64, 64), 48, 10 + k % 7)
        scene:genTerrainHeight()
        local shape = QXShape3D:new()
        shape:drawAxisBox(QXVector3(-8, -8, 0), QXVector3(8, 8, 16))
        scene:addChild(shape)
        mapLayer:addChild(scene)
        return {scene}
    end, function(held)
        held[1]:removeFromParent(true)
    end},
    {"UI panel of widgets", function(k)
        local panel = QXComponent:new()
        panel:initWithEmpty()
        panel:setWidth(300)
        panel:setHeight(200)
        for i = 1, 6 do
            local field = QXTextField:new()
            field:setText("row " .. i .. " of " .. k)
            field:setPositionY(i * 20)
            panel:addChild(field)
        end
        local check = QXCheckBox:new()
        check:initWithEmpty()
        panel:addChild(check)
        uiLayer:addChild(panel)
        return {panel}
    end, function(held)
        held[1]:removeFromParent(true)
    end},
    {"UI panel from a layout", function(k)
        local layout = QXLayout:new()
        uiLayer:addChild(layout)
        layout:setLayout("ui/panel.xml")
        return {layout}
    end, function(held)
        held[1]:removeFromParent(true)
    end},
    {"sprites, images, text and masks", function(k)
        local sprite = QXSprite:new()
        for i = 1, 4 do
            local image = QXImage:new()
            image:setTextureFile("images/red.png")
            image:setPositionX(i * 8)
            sprite:addChild(image)
        end
        local text = QXTextField:new()
        text:setText("frame " .. k)
        sprite:addChild(text)
        local mask = QXShape:new()
        mask:drawRect(QXPoint(0, 0), QXPoint(32, 32))
        local masked = QXImage:new()
        masked:setTextureFile("images/red.png")
        masked:setMask(mask)
        sprite:addChild(masked)
        uiLayer:addChild(sprite)
        return {sprite, mask}
    end, function(held)
        held[1]:removeFromParent(true)
        held[2]:delete()
    end},
    {"text changed every frame", function(k)
        return {k}
    end, nil},
    {"particles and effects", function(k)
        local effect = QXEffectSystem:new()
        local system = QXParticleSystemRender:new()
        system.quota = 12
        local emitter = QXBoxEmitter:createObj()
        emitter.emission_rate = 40
        emitter.emission_forever = true
        system.emitter = emitter
        system:setTexName("images/red.png")
        effect:addParticleSystem(system)
        effect.mDuration = 1
        effect:replay()
        effectLayer:addChild(effect)
        return {effect}
    end, function(held)
        held[1]:delete()
    end},
    {"sounds played and destroyed", function(k)
        local manager = QXSoundManager:instance()
        if not manager then return {} end
        return {manager:playSound("sounds/quiet.mp3", false, 1)}
    end, function(held)
        if held[1] then QXSoundManager:instance():destroySound(held[1]) end
    end},
    {"textures by url shown and removed", function(k)
        local image = QXImage:new()
        image:setTextureFile("images/red.png")
        uiLayer:addChild(image)
        return {image}
    end, function(held)
        local texture = assets:getTexture("images/red.png")
        held[1]:delete()
        assets:removeResource("images/red.png")
        if texture then texture:delete() end
    end},
    {"documents and byte arrays", function(k)
        local xml = QXPlatform:instance():createXML()
        xml:init("save")
        for i = 1, 8 do
            local item = xml:insert("item")
            item:setInt("k", k * 8 + i)
            item:set("name", "item " .. i)
            item:delete()
        end
        local bytes = QXByteArray:new()
        bytes:init(256)
        for i = 1, 32 do bytes:writeInt(i * k) end
        return {xml, bytes}
    end, function(held)
        held[1]:delete()
        held[2]:delete()
    end},
    -- Last: a pack still on its way when the cycle ends stays open.
    {"packs by url shown and closed", function(k)
        return openedPack()
    end, function(held)
        closePack(held)
    end, function()
        -- A pack that never arrives would leave nothing to measure: about
        -- one in two frames closes one.
        return string.format("%d packs closed", pack.closed), pack.closed >= N
    end},
}

-- The long-lived field whose text changes every frame.
local field = QXTextField:new()
uiLayer:addChild(field)
cycles[5][2] = function(k)
    field:setText(string.format("score %d, time %.2f", k * 37, k / 60))
    return {}
end

local plan = {}
for _, cycle in ipairs(cycles) do
    if not ONLY or ONLY == cycle[1] then plan[#plan + 1] = cycle end
end
local figures, failures = {}, {}
local index, frame, held = 1, 0, nil
local windows = {}
local function finish()
    print(string.format("growth sweep in the engine: %d cycles, N = %d frames", #figures, N))
    print(table.concat(figures, "\n"))
    assert(#failures == 0, "grew from N to 8N cycles:\n" .. table.concat(failures, "\n"))
    print("GROWTH OK")
    QXPlatform:instance():exitGame()
end

local done = false
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    if done then return end
    local cycle = plan[index]
    if not cycle then
        done = true
        finish()
        return
    end
    if held and cycle[3] then cycle[3](held) end
    frame = frame + 1
    held = cycle[2](frame)
    local heap = collectgarbage("count")
    -- Windows: the first N frames and the last N of 8N.
    local w = frame <= N and 1 or (frame > 7 * N and 2 or nil)
    if w then
        windows[w] = windows[w] or {heap = 0}
        windows[w].heap = math.max(windows[w].heap, heap)
        windows[w].resident = residentKb()
    end
    if frame == 8 * N then
        if cycle[3] then cycle[3](held) end
        held = nil
        local atN, at8N = windows[1], windows[2]
        local line = string.format("%-36s heap %6.0f -> %6.0f KB, resident %7d -> %7d KB", cycle[1], atN.heap,
            at8N.heap, atN.resident, at8N.resident)
        local grew = {}
        if cycle[4] then
            local text, ran = cycle[4]()
            line = line .. ", " .. text
            if not ran then failures[#failures + 1] = line .. " (the cycle stalled)" end
        end
        figures[#figures + 1] = line
        if at8N.heap > atN.heap * 1.25 + HEAP_SLACK_KB then grew[#grew + 1] = "Lua heap" end
        if at8N.resident > atN.resident * 1.25 + RESIDENT_SLACK_KB then grew[#grew + 1] = "resident memory" end
        if #grew > 0 then failures[#failures + 1] = line .. " (" .. table.concat(grew, ", ") .. " grew)" end
        index, frame, windows = index + 1, 0, {}
    end
end))
