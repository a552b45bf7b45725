-- The free-in-callback sweep. For every event a part's objects dispatch
-- while the part works (a census: a listener for every event code the API
-- names on every dispatcher, through the part's own work), and for every
-- load callback, tween onComplete and onUpdate, delayed and repeated call
-- and path search callback: a door registers that callback and, the first
-- time it runs, calls a freeing or replacing function (found in the API
-- records by name: release, remove*, clear*, purge*, unload*, dispose,
-- delete, createTexture, create, set...Url, setMesh, changeScene,
-- setSceneFile, initWithEmpty, initWithXML, ...) on the dispatching object,
-- its owner, one of its children or a service; then the part's work goes on
-- and the part is taken down.
--
-- Short form: every freeing member on every kind of target once, each from
-- the next callback in turn, and every callback once with its object
-- deleted. Long form: every callback (each event of each dispatcher class
-- in each part) with every freeing member of every target, at most `most`
-- (40) per callback.
local sweep = dofile(qxsweep.luaDir .. "/sweep.lua")

sweep.main(function()
    local discover = dofile(qxsweep.luaDir .. "/discover.lua")
    discover.init(sweep)
    local api, world = sweep.api, sweep.world
    local depth = tonumber(sweep.args.depth) or (sweep.long and 2 or 1)
    local most = tonumber(sweep.args.most) or 40
    local parts = world.order
    if sweep.args.parts then
        parts = {}
        for p in sweep.args.parts:gmatch("[^,]+") do parts[#parts + 1] = p end
    end

    -- The freeing calls a target of the class answers, as source after
    -- the target's name: ":removeChildren(false)".
    local function freeingCalls(class, static, hints, objects)
        local calls = {}
        for _, fn in ipairs(api.functions(class)) do
            if api.isFreeing(fn.name) and not api.never(fn.owner, fn.name) then
                for _, overload in ipairs(fn.overloads) do
                    if (overload.static or false) == (static or false) then
                        local lists = discover.argLists(overload, hints, objects, 2)
                        if lists[1] then
                            calls[#calls + 1] = {member = fn.owner .. "." .. fn.name,
                                                 source = string.format(":%s(%s)", fn.name, lists[1])}
                            break
                        end
                    end
                end
            end
        end
        return calls
    end

    local doors = {}
    local used = {}      -- "kind|member" -> doors so far (short form)
    local usedEvent = {} -- "class#event" already a trigger (short form)
    local turn = 0
    local census = {fired = 0, pairs = 0}
    for _, part in ipairs(parts) do
        local found = discover.walk(part, depth, sweep.long and 200 or 120)
        local fired = discover.census(part, found)
        census.pairs = census.pairs + #fired
        local function objects(t)
            for _, e in ipairs(found.entries) do
                if not e.static and api.isA(e.class, t) then return e.expr end
            end
            return nil
        end
        local hints = found.hints or {}
        -- The callbacks: the census's events, and for each object a delayed
        -- and a repeated call carrying it, and a tween on it; the part's
        -- files loaded again with a callback; a failed load.
        local triggers = {}
        for _, f in ipairs(fired) do
            -- One trigger per dispatcher class and event: in the sweep (short
            -- form), in each part (long form).
            local key = f.entry.class .. "#" .. f.code.source .. (sweep.long and ("@" .. part) or "")
            if not usedEvent[key] then
                usedEvent[key] = true
                triggers[#triggers + 1] = {entry = f.entry, name = f.code.source, phase = f.phase, step = f.step,
                                           register = string.format("%%1$s:addEventListener(%s, %%2$s)", f.code.source)}
            end
        end
        local seenClass = {}
        for _, e in ipairs(found.entries) do
            -- The short form calls and tweens the part's first object only,
            -- the long form one object of each class among the part's own.
            local wanted = sweep.long and e.depth == 0 or (e == found.entries[1])
            if not e.static and not seenClass[e.class] and wanted then
                seenClass[e.class] = true
                if api.isA(e.class, "QXObject") then
                    triggers[#triggers + 1] = {entry = e, name = "delayCall",
                                               register = "QXScheduler:instance():delayCall(%2$s, 0, %1$s)"}
                    triggers[#triggers + 1] = {entry = e, name = "repeatCall",
                                               register = "QXScheduler:instance():repeatCall(%2$s, 16, 2, %1$s)"}
                end
                if api.isA(e.class, "QXDisplayObject") then
                    triggers[#triggers + 1] = {
                        entry = e, name = "tween.onComplete",
                        register = "V.props = QXTweenProp(); V.props:push('alpha', 0.5, 0, nil); " ..
                            "QXTween:fromPool():start(%1$s, V.props, 0.02, %2$s)"}
                    triggers[#triggers + 1] = {
                        entry = e, name = "tween.onUpdate",
                        register = "V.props = QXTweenProp(); V.props:push('alpha', 0.5, 0, nil); " ..
                            "QXTween:fromPool():start(%1$s, V.props, 0.05, QXFunction(function() end), %2$s, %1$s)"}
                end
            end
        end
        local mainEntry = found.entries[1]
        if mainEntry and not mainEntry.static then
            local loads = 0
            for _, hint in ipairs(hints) do
                if type(hint) == "string" and hint:find("%.%a+$") and (sweep.long or loads < 1) then
                    loads = loads + 1
                    triggers[#triggers + 1] = {entry = mainEntry, name = "loadFile " .. hint,
                                               register = string.format("QXAssets:instance():loadFile(%q, %%2$s, 0)", hint)}
                    if hint:find("%.png$") then
                        triggers[#triggers + 1] = {
                            entry = mainEntry, name = "loadTexture " .. hint,
                            register = string.format("QXAssets:instance():loadTexture(%q, 'sweep_alias', %%2$s, 0)", hint)}
                    end
                end
            end
            triggers[#triggers + 1] = {
                entry = mainEntry, name = "failure missing.png",
                register = "QXAssets:instance():setFailureListener('missing.png', %2$s); " ..
                    "QXAssets:instance():loadFile('missing.png', QXFunction(function() end), 0)"}
        end
        if part == "map" and mainEntry then
            triggers[#triggers + 1] = {entry = mainEntry, name = "findPath callback",
                                       register = "W.map:getAStar():findPath(8, 8, 150, 90, 3, false, %2$s)"}
        end

        -- The targets of a trigger: its object, its owner, a child and the
        -- services (and class tables with static freeing members).
        local function targetsOf(e)
            local list = {{kind = "self", expr = nil, class = e.class}}
            if e.parent and not e.parent.static then
                list[#list + 1] = {kind = "owner", entry = e.parent, class = e.parent.class}
            end
            for _, c in ipairs(found.entries) do
                if c.parent == e then
                    list[#list + 1] = {kind = "child", entry = c, class = c.class}
                    break
                end
            end
            for _, s in ipairs(found.entries) do
                if s.depth == 0 and (s.static or s.expr:find(":instance%(%)$")) then
                    list[#list + 1] = {kind = "service", expr = s.expr, class = s.class, static = s.static}
                end
            end
            return list
        end

        local function door(trigger, target, call)
            local steps = {}
            local subject = discover.bind(trigger.entry, steps)
            local targetName
            if target.kind == "self" then
                targetName = subject
            elseif target.entry then
                local bound = {}
                local name, chain = discover.bind(target.entry, bound)
                -- The target's own chain, under names of its own.
                for i, line in ipairs(bound) do
                    steps[#steps + 1] = (line:gsub("V%.o(%d+)", "V.t%1"))
                end
                targetName = (name:gsub("V%.o", "V.t"))
            else
                targetName = target.expr
            end
            steps[#steps + 1] = "V.done = false"
            steps[#steps + 1] = string.format(
                "V.cb = QXFunction(function() if V.done then return end V.done = true sweep.mark('fired') %s%s end)",
                targetName, call.source)
            steps[#steps + 1] = (trigger.register:gsub("%%1%$s", subject):gsub("%%2%$s", "V.cb"))
            -- The part's work up to what fires the callback and a little
            -- after (the short form), or all of it.
            local work = world.parts[part].work
            local last = sweep.long and #work or math.min(#work, (trigger.step or 1) + 4)
            for i = 1, last do steps[#steps + 1] = work[i] end
            steps[#steps + 1] = {frames = 2}
            local id = string.format("free-in-callback/%s/%s#%s/%s:%s", part, trigger.entry.class, trigger.name,
                                     target.kind, call.member)
            doors[#doors + 1] = {id = id, part = part, steps = steps}
        end

        for _, trigger in ipairs(triggers) do
            local count = 0
            for _, target in ipairs(targetsOf(trigger.entry)) do
                local calls = freeingCalls(target.class, target.static, hints, objects)
                if sweep.long then
                    for _, call in ipairs(calls) do
                        if count < most then
                            count = count + 1
                            door(trigger, target, call)
                        end
                    end
                elseif target.kind == "self" and calls[1] then
                    -- Every callback once with its own object let go:
                    -- delete, else dispose, else its first freeing member.
                    local pick = calls[1]
                    for _, call in ipairs(calls) do
                        if call.member:find("%.dispose$") and not pick.member:find("%.delete$") then pick = call end
                        if call.member:find("%.delete$") then pick = call end
                    end
                    used["self|" .. pick.member] = true
                    door(trigger, target, pick)
                end
            end
        end
        if not sweep.long then
            -- Every freeing member on every kind of target, each from the
            -- next callback in turn.
            for _, kind in ipairs({"self", "owner", "child", "service"}) do
                local tried = 0
                while tried < #triggers do
                    turn = turn + 1
                    tried = tried + 1
                    local trigger = triggers[(turn % #triggers) + 1]
                    for _, target in ipairs(targetsOf(trigger.entry)) do
                        if target.kind == kind then
                            for _, call in ipairs(freeingCalls(target.class, target.static, hints, objects)) do
                                local key = kind .. "|" .. call.member
                                if not used[key] then
                                    used[key] = true
                                    door(trigger, target, call)
                                end
                            end
                        end
                    end
                end
            end
        end
        sweep.mark("discovered", part, #found.entries, #fired, #triggers)
    end
    sweep.mark("census", census.pairs)
    return doors
end)
