-- The inherited-members sweep. A derived class may fill its base's arrays,
-- lists or state its own way (a terrain chunk's vertices, a flower's quads,
-- a layout's children); a member it inherits must keep that state whole or
-- refuse with a script error. For every object of every world part whose
-- class has a base: build the part fresh, reach the object as a script
-- does, call every member its class inherits (with the usual arguments,
-- then with the edge ones: 0, -1, a huge number, NaN, empty texts, nil for
-- what may be left out), then run the class's own work: frames with draws,
-- the part's brushes, bakes, saves and reloads, dispose of the nearest
-- owner and delete of the part's root object.
--
-- Short form: one door per class and part (the first object of the class),
-- the usual and the edge arguments in one door. Long form: one door per
-- inherited member and object class, up to two objects of each class.
local sweep = dofile(qxsweep.luaDir .. "/sweep.lua")

-- Members no door here calls: the object's own end (its delete is the
-- getter-delete sweep's door, and the work ends with dispose), and what
-- waits on the desktop or a peer.
local SKIP = {delete = true, new = true, new_local = true, createObj = true, getType = true}

local EDGE_NUMBERS = {"0", "-1", "1e10", "0/0"}

-- Edge argument lists for an overload, as source text.
local function edgeLists(overload, objects, api)
    local lists = {}
    for _, number in ipairs(EDGE_NUMBERS) do
        local args = {}
        for _, p in ipairs(overload.params) do
            local t = p.type
            if t == "integer" or t == "number" then
                args[#args + 1] = number
            elseif t == "boolean" then
                args[#args + 1] = "true"
            elseif t == "string" then
                args[#args + 1] = '""'
            elseif p.optional then
                args[#args + 1] = "nil"
            else
                local source = api.isClassType(t) and objects(t)
                if not source and t == "QXFunction" then source = "QXFunction(function() end)" end
                if not source and api.isClassType(t) and api.classes[t].byName.new then source = t .. "()" end
                if not source then
                    args = nil
                    break
                end
                args[#args + 1] = source
            end
        end
        if args then lists[#lists + 1] = table.concat(args, ", ") end
    end
    return lists
end

sweep.main(function()
    local discover = dofile(qxsweep.luaDir .. "/discover.lua")
    discover.init(sweep)
    local world, api = sweep.world, sweep.api
    local perClass = sweep.long and 2 or 1
    local parts = world.order
    if sweep.args.parts then
        parts = {}
        for p in sweep.args.parts:gmatch("[^,]+") do parts[#parts + 1] = p end
    end

    local doors = {}
    local reachedMembers, allMembers = {}, {}
    for _, part in ipairs(parts) do
        local found = discover.walk(part, sweep.long and 2 or 1, sweep.long and 300 or 120)
        local taken = {}
        local function objects(t)
            for _, e in ipairs(found.entries) do
                if not e.static and api.isA(e.class, t) then return e.expr end
            end
            return nil
        end
        for _, e in ipairs(found.entries) do
            local class = api.classes[e.class]
            if not e.static and not e.service and class and class.base and api.classes[class.base] and
                (taken[e.class] or 0) < perClass then
                taken[e.class] = (taken[e.class] or 0) + 1
                -- The members the class answers that a base declares.
                local calls = {}
                for _, fn in ipairs(api.functions(e.class)) do
                    if fn.owner ~= e.class and not SKIP[fn.name] and not api.never(fn.owner, fn.name) then
                        local member = e.class .. ":" .. fn.owner .. "." .. fn.name
                        allMembers[member] = true
                        for _, overload in ipairs(fn.overloads) do
                            if not overload.static then
                                local lists = discover.argLists(overload, found.hints, objects, sweep.long and 4 or 2)
                                for _, args in ipairs(edgeLists(overload, objects, api)) do lists[#lists + 1] = args end
                                for _, args in ipairs(lists) do
                                    calls[#calls + 1] = {member = member, name = fn.name,
                                                         text = string.format("V.x:%s(%s)", fn.name, args)}
                                end
                            end
                        end
                    end
                end
                -- The short form gives each object one door with all its
                -- inherited members; the long form one door per member.
                local groups = {}
                if sweep.long then
                    local byMember = {}
                    for _, call in ipairs(calls) do
                        if not byMember[call.member] then
                            byMember[call.member] = {}
                            groups[#groups + 1] = byMember[call.member]
                        end
                        local g = byMember[call.member]
                        g[#g + 1] = call
                    end
                elseif #calls > 0 then
                    groups[1] = calls
                end
                for _, group in ipairs(groups) do
                    local steps = {}
                    local owner, chain = discover.bind(e, steps)
                    steps[#steps + 1] = "V.x = " .. owner
                    for _, call in ipairs(group) do
                        steps[#steps + 1] = call.text
                        reachedMembers[call.member] = true
                    end
                    steps[#steps + 1] = {frames = 2}
                    for k = #chain, 1, -1 do
                        if not chain[k].static then steps[#steps + 1] = string.format("sweep.poke(V.o%d)", k) end
                    end
                    for _, w in ipairs(world.parts[part].work) do steps[#steps + 1] = w end
                    if #chain > 1 then
                        steps[#steps + 1] = "V.o" .. (#chain - 1) .. ":dispose()"
                        steps[#steps + 1] = {frames = 2}
                    end
                    if not chain[1].static and not chain[1].service then
                        steps[#steps + 1] = "V.o1:delete()"
                        steps[#steps + 1] = {frames = 2}
                    end
                    local id = string.format("inherited-members/%s/%s%s", part, e.class,
                                             sweep.long and ("/" .. group[1].member:match("^[^:]+:(.*)$")) or "")
                    doors[#doors + 1] = {id = id, part = part, steps = steps}
                end
            end
        end
        sweep.mark("discovered", part, #found.entries, #found.edges)
    end
    return sweep.finishDoors("inherited", allMembers, reachedMembers, doors)
end)
