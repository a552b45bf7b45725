-- The numbers sweep. A script can hand any number to any member: NaN, the
-- infinities, numbers no int holds, fractions where a count is meant. The
-- engine must take each as a success or a clean script error, and keep
-- working with whatever it stored: a value turned into an integer later
-- (a layout's pixels, an animation's frame, a movement's step, a sound's
-- volume) saturates, and nothing a size or a count asks for is allocated
-- past its bound.
--
-- Two passes over every object of every world part (reached as the other
-- sweeps reach them), the members and variables taken from the API records:
--
--   store: every member taking a number, and every writable number
--     variable, is given the edge numbers one parameter at a time, the
--     others usual, with frames drawn after each (the harm of a stored
--     value shows a frame later); then valid numbers again, and the object
--     must work as it did with the valid numbers alone (its number getters
--     finite where they were, changing from frame to frame where they did:
--     a value must not stick); then the part's own work runs (brushes,
--     bakes, saves, reloads), dispose of the nearest owner and delete of
--     the part's object.
--   size: every member with a parameter that sizes or counts (its name says
--     so: width, count, length, rows, ...), and every such variable, is
--     given the largest numbers; each call, and the frames after it, is
--     measured by the host: the largest single block it allocates and its
--     time, within 300 MB and five seconds.
--
-- Short form: one door per class (both passes), in the first part that has
-- it, each member once (on the first object that answers it), a few edge
-- numbers, each stored by every member before the frames. Long form: one
-- door per member and pass of every class of every part, every edge number,
-- frames after each call.
local sweep = dofile(qxsweep.luaDir .. "/sweep.lua")

-- Members no door here calls: the object's own end and making (the
-- getter-delete sweep's doors), and what waits on a peer.
local SKIP = {delete = true, new = true, new_local = true, createObj = true, getType = true, connect = true,
              instance = true}

local EDGES = {"0/0", "1/0", "-1/0", "1e300", "-1e300", "2147483648", "-2147483649", "9007199254740992", "-1", "0",
               "0.5"}
-- The short form's: a float member takes 1e300 as an infinity, and an
-- integer one saturates it as it does -1e300.
local SHORT_EDGES = {"0/0", "-1e300", "2147483648", "-1"}
local LARGEST = {"2147483647", "9007199254740992", "1e300", "1/0"}
local SHORT_LARGEST = {"2147483647", "1e300"}

-- A parameter (or variable, or a setter's only number) that sizes or counts
-- something, by its name.
local SIZE_WORDS = {"size", "count", "num", "len", "width", "height", "row", "col", "tile", "max", "capacity", "depth",
                    "level", "frame", "quota", "limit", "digits", "loops", "radius", "range", "chunk", "layer",
                    "length", "index", "total", "ghost", "space", "step"}
local function sizeLike(name)
    local lower = name:lower()
    if lower == "w" or lower == "h" or lower == "n" then return true end
    for _, word in ipairs(SIZE_WORDS) do
        if lower:find(word, 1, true) then return true end
    end
    return false
end

local function isNumber(t)
    return t == "integer" or t == "number"
end

-- The usual arguments of an overload, as a list of source texts (1 for a
-- number, false, the part's first name, an object of the part or a new
-- one), or nil when one cannot be made. A left-out object ends the list.
local function usualArgs(overload, hints, objects, api)
    local args = {}
    for _, p in ipairs(overload.params) do
        local t = p.type
        if isNumber(t) then
            args[#args + 1] = "1"
        elseif t == "boolean" then
            args[#args + 1] = "false"
        elseif t == "string" then
            args[#args + 1] = sweep.show(hints[1] or "")
        else
            local source = api.isClassType(t) and objects(t)
            if not source and t == "QXFunction" then source = "QXFunction(function() end)" end
            if not source and api.isClassType(t) and api.classes[t].byName.new then source = t .. "()" end
            if not source then
                if p.optional then break end
                return nil
            end
            args[#args + 1] = source
        end
    end
    return args
end

-- The calls of one member: for each number parameter (each sizing one in
-- the size pass), each of the numbers in its place and the usual values in
-- the others. Answers {text, param, number}.
local function memberCalls(target, name, overload, args, numbers, sizing)
    local calls = {}
    for i, p in ipairs(overload.params) do
        if i <= #args and isNumber(p.type) and (not sizing or sizeLike(p.name) or
                                                  (p.name == "value" and sizeLike(name))) then
            for _, number in ipairs(numbers) do
                local list = {unpack(args)}
                list[i] = number
                calls[#calls + 1] = {text = string.format("%s:%s(%s)", target, name, table.concat(list, ", ")),
                                     param = p.name, number = number}
            end
        end
    end
    return calls
end

-- Steps that store the numbers: in the long form each call with frames
-- after it; in the short form each number stored by every member (one
-- protected line each, so a refusal stops only its own call), then the
-- frames that meet all of them.
local function storeSteps(steps, members)
    if sweep.long then
        for _, m in ipairs(members) do
            for _, call in ipairs(m.store) do
                steps[#steps + 1] = call.text
                steps[#steps + 1] = {frames = 2}
            end
        end
        return
    end
    for _, number in ipairs(SHORT_EDGES) do
        for _, m in ipairs(members) do
            for _, call in ipairs(m.store) do
                if call.number == number then steps[#steps + 1] = call.text end
            end
        end
        steps[#steps + 1] = {frames = 2}
    end
end

-- Steps that give the sizing parameters the largest numbers, each call
-- measured by the host, and the frames after it (in the short form, after
-- each number given to every member).
local function sizeSteps(steps, members)
    local function measure(label, step)
        steps[#steps + 1] = "qxsweep.measureStart()"
        steps[#steps + 1] = step
        steps[#steps + 1] = string.format("qxsweep.measureEnd(%q)", label)
    end
    if sweep.long then
        for _, m in ipairs(members) do
            for _, call in ipairs(m.size) do
                local label = string.format("%s %s=%s", m.member, call.param, call.number)
                measure(label, call.text)
                measure(label .. " then frames", {frames = 2})
            end
        end
        return
    end
    for _, number in ipairs(SHORT_LARGEST) do
        for _, m in ipairs(members) do
            for _, call in ipairs(m.size) do
                if call.number == number then
                    measure(string.format("%s %s=%s", m.member, call.param, call.number), call.text)
                end
            end
        end
        measure("frames after every size of " .. number, {frames = 2})
    end
end

-- The zero-argument number getters and the number variables of a class,
-- as Lua source lists: what the recovery check reads.
local function numberReaders(api, class)
    local getters, variables = {}, {}
    for _, fn in ipairs(api.functions(class)) do
        if fn.name:find("^get") and not SKIP[fn.name] and not api.isFreeing(fn.name) and
            not api.never(fn.owner, fn.name) then
            for _, overload in ipairs(fn.overloads) do
                local needs = false
                for _, p in ipairs(overload.params) do if not p.optional then needs = true end end
                if not overload.static and not needs and isNumber(overload.results[1]) then
                    getters[#getters + 1] = string.format("%q", fn.name)
                    break
                end
            end
        end
    end
    for _, v in ipairs(api.variables(class)) do
        if isNumber(v.type) and not v.static then variables[#variables + 1] = string.format("%q", v.name) end
    end
    return "{" .. table.concat(getters, ", ") .. "}", "{" .. table.concat(variables, ", ") .. "}"
end

-- Steps around the store pass that check that no value sticks: the valid
-- numbers given and the object read three times some frames apart, the
-- pass, the valid numbers again and the object read again the same way
-- (sweep.checkRecovered compares).
local RECOVERY_FRAMES = 4
local function recoverySteps(steps, id, members, readers, pass)
    local valid = {}
    for _, m in ipairs(members) do
        if m.valid then valid[#valid + 1] = m end
    end
    if #valid == 0 then
        pass()
        return
    end
    local function readings(into)
        for _, m in ipairs(valid) do steps[#steps + 1] = m.valid end
        for i = 1, 3 do
            steps[#steps + 1] = {frames = RECOVERY_FRAMES}
            steps[#steps + 1] = string.format("%s[%d] = sweep.numbersOf(V.x, %s)", into, i, readers)
        end
    end
    for _, m in ipairs(valid) do
        if m.save then steps[#steps + 1] = m.save end
    end
    steps[#steps + 1] = "V.before, V.after = {}, {}"
    readings("V.before")
    pass()
    readings("V.after")
    steps[#steps + 1] = string.format("sweep.checkRecovered(%q, V.before, V.after)", id)
end

-- A door: the object reached as a script reaches it, the passes' calls,
-- a class table's variables given back, then the object's and the part's
-- work (measured when the size pass ran), dispose of the nearest owner and
-- delete of the part's object.
local function makeDoor(id, part, e, members, passes)
    local discover, world = sweep.discover, sweep.world
    local steps, chain = {}, {}
    if not e.static then
        local owner
        owner, chain = discover.bind(e, steps)
        steps[#steps + 1] = "V.x = " .. owner
    end
    for k, m in ipairs(members) do
        if m.restore then steps[#steps + 1] = string.format("V.saved%d = %s", k, m.restore) end
    end
    local measured = false
    for _, pass in ipairs(passes) do
        if pass == "store" then
            if e.static then
                storeSteps(steps, members)
            else
                local getters, variables = numberReaders(sweep.api, e.class)
                recoverySteps(steps, id, members, getters .. ", " .. variables,
                              function() storeSteps(steps, members) end)
            end
        else
            sizeSteps(steps, members)
            measured = true
        end
    end
    for k, m in ipairs(members) do
        if m.restore then steps[#steps + 1] = string.format("%s = V.saved%d", m.restore, k) end
    end
    steps[#steps + 1] = {frames = 2}
    for k = #chain, 1, -1 do
        if not chain[k].static then steps[#steps + 1] = string.format("sweep.poke(V.o%d)", k) end
    end
    if measured then steps[#steps + 1] = "qxsweep.measureStart()" end
    for _, w in ipairs(world.parts[part].work) do steps[#steps + 1] = w end
    if measured then steps[#steps + 1] = string.format("qxsweep.measureEnd(%q)", "the part's work after " .. id) end
    if #chain > 1 and not chain[#chain - 1].static then
        steps[#steps + 1] = "V.o" .. (#chain - 1) .. ":dispose()"
        steps[#steps + 1] = {frames = 2}
    end
    if #chain > 0 and not chain[1].static and not chain[1].service then
        steps[#steps + 1] = "V.o1:delete()"
        steps[#steps + 1] = {frames = 2}
    end
    return {id = id, part = part, steps = steps}
end

sweep.main(function()
    local discover = dofile(qxsweep.luaDir .. "/discover.lua")
    discover.init(sweep)
    sweep.discover = discover
    local world, api = sweep.world, sweep.api
    local long = sweep.long
    -- The short form takes each class in the first part that has it: the
    -- characters come right after the services, so that the model classes
    -- are walked where their objects play animations (in the display part
    -- they stand still, and a clock that a number stopped would not show).
    local parts = {}
    for _, part in ipairs(world.order) do
        if part == "services" or part == "character" then parts[#parts + 1] = part end
    end
    for _, part in ipairs(world.order) do
        if part ~= "services" and part ~= "character" then parts[#parts + 1] = part end
    end
    if sweep.args.parts then
        parts = {}
        for p in sweep.args.parts:gmatch("[^,]+") do parts[#parts + 1] = p end
    end
    local passes = {}
    for p in (sweep.args.passes or "store,size"):gmatch("[^,]+") do passes[p] = true end

    local doors = {}
    local allMembers, reachedMembers = {}, {}
    local staticDone = {}
    local takenInRun, coveredInRun
    for _, part in ipairs(parts) do
        local found = discover.walk(part, long and 2 or 1, long and 300 or 120)
        local function objects(t)
            for _, e in ipairs(found.entries) do
                if not e.static and not e.service and api.isA(e.class, t) then return e.expr end
            end
            for _, e in ipairs(found.entries) do
                if not e.static and api.isA(e.class, t) then return e.expr end
            end
            return nil
        end
        -- Whether every object an overload takes is one of this part's own.
        local function ownObjects(overload)
            for _, p in ipairs(overload.params) do
                if api.isClassType(p.type) and p.type ~= "QXFunction" and not p.optional then
                    local source = objects(p.type)
                    if not source or source:find("instance()", 1, true) then return false end
                end
            end
            return true
        end
        -- The long form walks every class of every part; the short form
        -- each class, and each member, once a run, in the first part
        -- that has it (the editor's scene, for one, is the scene's again).
        if long or not takenInRun then takenInRun, coveredInRun = {}, {} end
        local takenClass, covered = takenInRun, coveredInRun
        for _, e in ipairs(found.entries) do
            local class = api.classes[e.class]
            -- The services and the class tables are walked in the services
            -- part; a class table's functions taking a part's objects (the
            -- terrain editor's brushes) in the first part that has them.
            -- A class's table (its static members) and its objects are
            -- taken apart: the table comes first in the catalogue.
            local taken = e.class .. (e.static and "-table" or "")
            local wanted = class and not takenClass[taken] and
                               (part == "services" or not e.service or e.static)
            if wanted then
                takenClass[taken] = true
                -- {member, calls (store), calls (size), restore}
                local members = {}
                for _, fn in ipairs(api.functions(e.class)) do
                    if not SKIP[fn.name] and not api.never(fn.owner, fn.name) then
                        for _, overload in ipairs(fn.overloads) do
                            local static = overload.static or false
                            local key = fn.owner .. "." .. fn.name
                            local fits = static == (e.static or false) and
                                             (not static or (not staticDone[key] and
                                                                 (part == "services" or ownObjects(overload))))
                            if fits then
                                local args = usualArgs(overload, found.hints, objects, api)
                                local target = static and e.expr or "V.x"
                                if args then
                                    local store = memberCalls(target, fn.name, overload, args,
                                                              long and EDGES or SHORT_EDGES, false)
                                    local size = memberCalls(target, fn.name, overload, args,
                                                             long and LARGEST or SHORT_LARGEST, true)
                                    if #store > 0 then
                                        if static then staticDone[key] = true end
                                        local member = e.class .. ":" .. key
                                        allMembers[member] = true
                                        members[#members + 1] = {key = key, member = member, store = store,
                                                                 size = size, valid = not static and
                                                                     string.format("%s:%s(%s)", target, fn.name,
                                                                                   table.concat(args, ", ")) or nil}
                                    end
                                end
                            end
                        end
                    end
                end
                for _, v in ipairs(api.variables(e.class)) do
                    if isNumber(v.type) and v.writable and (v.static or false) == (e.static or false) then
                        local key = v.owner .. "." .. v.name
                        if not (v.static and staticDone[key]) then
                            if v.static then staticDone[key] = true end
                            local target = v.static and (v.owner .. "." .. v.name) or ("V.x." .. v.name)
                            local store, size = {}, {}
                            for _, number in ipairs(long and EDGES or SHORT_EDGES) do
                                store[#store + 1] = {text = target .. " = " .. number, param = v.name, number = number}
                            end
                            if sizeLike(v.name) then
                                for _, number in ipairs(long and LARGEST or SHORT_LARGEST) do
                                    size[#size + 1] = {text = target .. " = " .. number, param = v.name, number = number}
                                end
                            end
                            local member = e.class .. ":" .. key
                            allMembers[member] = true
                            -- A class's own variable keeps its value for
                            -- the doors after: it is given back. An
                            -- object's is given back as its valid number.
                            local keep = "V.kept." .. v.name
                            members[#members + 1] = {key = key, member = member, store = store, size = size,
                                                     restore = v.static and target or nil,
                                                     save = not v.static and
                                                         string.format("V.kept = V.kept or {}; %s = %s", keep, target) or
                                                         nil,
                                                     valid = not v.static and (target .. " = " .. keep) or nil}
                        end
                    end
                end
                -- The short form takes each member once.
                if not long then
                    local kept = {}
                    for _, m in ipairs(members) do
                        if not covered[m.key] then
                            covered[m.key] = true
                            kept[#kept + 1] = m
                        end
                    end
                    members = kept
                end
                if #members > 0 then
                    local enabled = {}
                    for _, pass in ipairs({"store", "size"}) do
                        if passes[pass] then enabled[#enabled + 1] = pass end
                    end
                    if long then
                        for _, pass in ipairs(enabled) do
                            for _, m in ipairs(members) do
                                if #m[pass] > 0 then
                                    doors[#doors + 1] = makeDoor(string.format("numbers/%s/%s/%s/%s", pass, part,
                                                                               taken, m.key), part, e, {m}, {pass})
                                end
                            end
                        end
                    else
                        doors[#doors + 1] = makeDoor(string.format("numbers/%s/%s", part, taken), part, e, members,
                                                     enabled)
                    end
                    for _, m in ipairs(members) do reachedMembers[m.member] = true end
                end
            end
        end
        sweep.mark("discovered", part, #found.entries, #found.edges)
    end
    return sweep.finishDoors("numbers", allMembers, reachedMembers, doors)
end)
