-- The draw re-entry sweep. Every display object of every part (the stage,
-- the layers and the grab image among them) is drawn into a render texture:
-- from plain script, from inside its own draw, from its listeners, and while
-- a shadow or reflection map has it as its target; and the maps, the grab
-- image and the stage are drawn inside themselves: a map whose target is the
-- stage, the grab image or a layer holding it, the grab image inside its own
-- target layer, the stage added as a child, the textures of the maps and the
-- grab image made again from inside a draw.
--
-- "Inside its own draw" is a callback that runs while the object draws:
-- an event the census saw it dispatch during the draw, else a widget child
-- whose new size is laid out (RESIZE) while its parent draws.
--
-- Short form: the first object of each display class; long form: every
-- object the walk found.
local sweep = dofile(qxsweep.luaDir .. "/sweep.lua")

sweep.main(function()
    local discover = dofile(qxsweep.luaDir .. "/discover.lua")
    discover.init(sweep)
    local api, world = sweep.api, sweep.world
    local depth = tonumber(sweep.args.depth) or (sweep.long and 2 or 1)
    local parts = world.order
    if sweep.args.parts then
        parts = {}
        for p in sweep.args.parts:gmatch("[^,]+") do parts[#parts + 1] = p end
    end

    local STAGE = "QXStage:instance()"
    local GRAB = "QXGrabImage:instance()"
    local MAPS = {"QXShadowMap:instance()", "QXReflectionMap:instance()"}
    local REMAKE = "QXShadowMap:instance():createTexture(32, 32); QXReflectionMap:instance():createTexture(32, 32); " ..
                       "QXGrabImage:instance():createTexture(32, 32)"

    local doors = {}
    local seenClass = {}

    local function add(part, id, steps)
        for _, w in ipairs(world.parts[part].work) do steps[#steps + 1] = w end
        steps[#steps + 1] = {frames = 2}
        doors[#doors + 1] = {id = "draw-reentry/" .. part .. "/" .. id, part = part, steps = steps}
    end

    local function once(action)
        return string.format("QXFunction(function() if V.done then return end V.done = true sweep.mark('fired') %s end)",
                             action)
    end

    -- A door's first lines: the object bound, a render texture to draw into.
    local function start(entry)
        local steps = {}
        for _, w in ipairs(sweep.watchFrame) do steps[#steps + 1] = w end
        local name = discover.bind(entry, steps)
        steps[#steps + 1] = "V.rt = QXRenderTexture:new(); V.rt:create(64, 64); V.done = false"
        return steps, name
    end

    -- Up to 12 times: the widget hook then gets a new size, so it is laid
    -- out again in the next draw of it, whichever draws it (the stage, a
    -- map, the grab image).
    local function again(action)
        return string.format("QXFunction(function() V.runs = (V.runs or 0) + 1 if V.runs > 12 then return end " ..
                                 "sweep.mark('fired') %s if V.hook then V.hook:setWidth(40 + V.runs %% 2) end end)",
                             action)
    end

    -- Lines that make `action` run inside the draw of `name`: its own
    -- render-time event, else a widget child laid out while it draws; with
    -- `repeated`, in every draw of it for a while rather than in the first.
    local function insideDraw(steps, name, renderEvent, action, repeated)
        local listener = repeated and again(action) or once(action)
        if renderEvent then
            steps[#steps + 1] = string.format("%s:addEventListener(%s, %s)", name, renderEvent, listener)
        else
            steps[#steps + 1] = string.format("V.hook = QXComponent:new(); V.hook:initWithEmpty(); %s:addChild(V.hook)",
                                              name)
            steps[#steps + 1] = "V.hook:addEventListener(QXEvent.RESIZE, " .. listener .. ")"
            steps[#steps + 1] = {frames = 1}
            steps[#steps + 1] = "V.hook:setWidth(50); V.hook:setHeight(20)"
        end
        steps[#steps + 1] = {frames = 3}
    end

    for _, part in ipairs(parts) do
        local found = discover.walk(part, depth, sweep.long and 200 or 120)
        local fired = discover.census(part, found)
        local renderEvents, otherEvents = {}, {}
        for _, f in ipairs(fired) do
            local bucket = f.phase == "render" and renderEvents or otherEvents
            bucket[f.entry] = bucket[f.entry] or f.code.source
        end
        for _, e in ipairs(found.entries) do
            local key = e.class
            local isService = e.expr:find(":instance%(%)$") ~= nil
            local wanted = not e.static and api.isA(e.class, "QXDisplayObject") and
                               (sweep.long or not seenClass[key]) and (not isService or part == "services")
            if wanted then
                seenClass[key] = true
                local container = api.isA(e.class, "QXDisplayContainer")
                local tag = e.class .. (sweep.long and ("@" .. e.expr:gsub("[%s\"]", "")) or "")
                local steps, D = start(e)
                steps[#steps + 1] = "V.rt:draw(" .. D .. ")"
                steps[#steps + 1] = {frames = 2}
                steps[#steps + 1] = "V.rt:draw(" .. D .. ")"
                add(part, tag .. "/draw", steps)

                -- A layer's parent is the stage: its variant is named so.
                local parent = api.isA(e.class, "QXLayer") and "parent-stage" or "parent"
                local actions = {{"self", "V.rt:draw(" .. D .. ")"}, {"stage", "V.rt:draw(" .. STAGE .. ")"},
                                 {parent, "V.rt:draw(" .. D .. ":getParent())"}, {"remake", REMAKE}}
                for _, a in ipairs(actions) do
                    if renderEvents[e] or container then
                        steps = start(e)
                        insideDraw(steps, D, renderEvents[e], a[2], a[1] == "remake")
                        add(part, tag .. "/inside-draw/" .. a[1], steps)
                    end
                end
                if otherEvents[e] then
                    steps = start(e)
                    steps[#steps + 1] = string.format("%s:addEventListener(%s, %s)", D, otherEvents[e],
                                                      once("V.rt:draw(" .. D .. ")"))
                    add(part, tag .. "/listener", steps)
                end
                -- The maps drawing it, and re-made from inside its draw.
                steps = start(e)
                for _, map in ipairs(MAPS) do steps[#steps + 1] = map .. ":setTarget(" .. D .. ")" end
                if renderEvents[e] or container then
                    insideDraw(steps, D, renderEvents[e], REMAKE, true)
                else
                    steps[#steps + 1] = {frames = 3}
                end
                add(part, tag .. "/map-target", steps)
                if container then
                    -- The grab image capturing it, inside it; the stage inside it.
                    steps = start(e)
                    steps[#steps + 1] = D .. ":addChild(" .. GRAB .. ")"
                    steps[#steps + 1] = string.format("if tolua.type(%s) == 'QXLayer' then %s:setTargetLayer(%s) end", D,
                                                      GRAB, D)
                    insideDraw(steps, D, renderEvents[e], "QXGrabImage:instance():createTexture(48, 48)", true)
                    add(part, tag .. "/grab-inside", steps)
                    steps = start(e)
                    steps[#steps + 1] = D .. ":addChild(" .. STAGE .. ")"
                    steps[#steps + 1] = {frames = 2}
                    add(part, tag .. "/stage-inside", steps)
                end
            end
        end
        if part == "services" then
            -- The maps with the stage, the grab image and a layer holding
            -- it as their target; the stage drawn from a frame's callbacks.
            for _, map in ipairs(MAPS) do
                local mapName = map:match("^(%w+)")
                for _, target in ipairs({STAGE, GRAB, "QXLayer:effectLayer()"}) do
                    local steps = {sweep.watchFrame[1], sweep.watchFrame[2],
                                   "V.rt = QXRenderTexture:new(); V.rt:create(64, 64); V.done = false",
                                   "QXLayer:effectLayer():addChild(" .. GRAB .. ")",
                                   "QXGrabImage:instance():setTargetLayer(QXLayer:effectLayer())",
                                   map .. ":setTarget(" .. target .. ")", {frames = 3},
                                   map .. ":createTexture(16, 16)", {frames = 2}}
                    add(part, mapName .. "/target " .. target:match("^(%w+)") .. (target:find("Layer:") and ".effectLayer" or ""),
                        steps)
                end
            end
            -- A target off the stage, drawn by the map alone: its widget is
            -- laid out inside the map's draw, and makes the maps' and the
            -- grab image's textures again there.
            for _, map in ipairs(MAPS) do
                local steps = {sweep.watchFrame[1], sweep.watchFrame[2], "V.target = QXSprite:new()",
                               "V.hook = QXComponent:new(); V.hook:initWithEmpty(); V.target:addChild(V.hook)",
                               "V.hook:addEventListener(QXEvent.RESIZE, " .. again(REMAKE) .. ")",
                               map .. ":setTarget(V.target)", {frames = 1}, "V.hook:setWidth(50); V.hook:setHeight(20)",
                               {frames = 4}, map .. ":setTarget(nil); V.target:delete()", {frames = 1}}
                add(part, map:match("^(%w+)") .. "/off-stage target remade inside its draw", steps)
            end
            for _, cb in ipairs({
                {"enter-frame", "QXStage:instance():addEventListener(QXEvent.ENTER_FRAME, %s)"},
                {"delayCall", "QXScheduler:instance():delayCall(%s, 0)"},
                {"tween.onUpdate", "V.props = QXTweenProp(); V.props:push('alpha', 0.9, 0, nil); " ..
                    "QXTween:fromPool():start(QXLayer:uiLayer(), V.props, 0.05, QXFunction(function() end), %s)"},
            }) do
                local steps = {sweep.watchFrame[1], sweep.watchFrame[2],
                               "V.rt = QXRenderTexture:new(); V.rt:create(64, 64); V.done = false",
                               string.format(cb[2], once("V.rt:draw(QXStage:instance())")), {frames = 4}}
                add(part, "QXStage/" .. cb[1], steps)
            end
            local steps = {sweep.watchFrame[1], sweep.watchFrame[2], "V.rt = QXRenderTexture:new(); V.rt:create(64, 64)",
                           "V.img = QXImage:new(); V.img:setTexture(V.rt); QXLayer:uiLayer():addChild(V.img)",
                           "V.rt:draw(V.img)", {frames = 2}, "V.rt:draw(QXLayer:uiLayer())", {frames = 2}}
            add(part, "QXRenderTexture/draws-its-own-image", steps)
        end
        sweep.mark("discovered", part, #found.entries, #fired)
    end
    return doors
end)
