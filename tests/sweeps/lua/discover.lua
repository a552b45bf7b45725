-- Learns a world part the way a script can: from the part's objects and the
-- services, every function whose result is an engine object (the API
-- records' result types) is called with arguments made from its parameter
-- types, and every variable of a class type is read; each object that comes
-- back is walked in turn, a few levels deep. What it answers is a catalogue
-- of the part's objects, each with the source that reaches it from W, and
-- the edges walked (who answered what, through which member), from which
-- the sweeps make their doors.
--
-- Every call here is a probe (sweep.probe): named in the progress file
-- before it runs, so one that crashes is reported as a fault of its own and
-- skipped when the runner starts the host again.

local discover = {}
local sweep, api, world

function discover.init(s)
    sweep, api, world = s, s.api, s.world
end

local PLAIN = {integer = true, number = true, boolean = true, string = true}

-- Argument lists for an overload, as source text: plain parameters get a
-- few values each (0 and 1, false and true, the part's names); a parameter
-- of a class type ends the list where it may be left out, and otherwise the
-- catalogue supplies an object of that class (objects(type) answers the
-- source of one, or nil).
function discover.argLists(overload, hints, objects, most)
    local params = overload.params
    local lists = {{}}
    local stringParams = 0
    for _, p in ipairs(params) do if p.type == "string" then stringParams = stringParams + 1 end end
    for i, p in ipairs(params) do
        local t = p.type
        if PLAIN[t] then
            local choices
            if t == "integer" or t == "number" then
                choices = {"0", "1"}
            elseif t == "boolean" then
                choices = {"false", "true"}
            else
                choices = {}
                local names = stringParams == 1 and hints or {hints[1] or ""}
                for k = 1, math.min(#names, most or 8) do choices[#choices + 1] = sweep.show(names[k]) end
                -- An empty folder or path names the root of the file
                -- system: a walk of all of it is not a door.
                if not p.name:lower():find("folder") and not p.name:lower():find("path") and
                    not p.name:lower():find("dir") then
                    choices[#choices + 1] = '""'
                end
            end
            local grown = {}
            for _, list in ipairs(lists) do
                if #lists == 1 then
                    for _, c in ipairs(choices) do
                        local l = {unpack(list)}
                        l[#l + 1] = c
                        grown[#grown + 1] = l
                    end
                else
                    -- Past the first varied parameter the lists keep their
                    -- pattern (all zeros, all ones) rather than multiply.
                    local l = {unpack(list)}
                    l[#l + 1] = choices[math.min(#choices, 1 + (#grown % #choices))]
                    grown[#grown + 1] = l
                end
            end
            lists = grown
        elseif p.optional then
            break
        else
            -- An object of the part, else a new value of the class (the
            -- collector's), else a function that does nothing.
            local source = api.isClassType(t) and objects and objects(t)
            if not source and t == "QXFunction" then source = "QXFunction(function() end)" end
            if not source and api.isClassType(t) and api.classes[t].byName.new then source = t .. "()" end
            if not source then return {} end
            for _, l in ipairs(lists) do l[#l + 1] = source end
        end
        if #lists > (most or 8) then
            local cut = {}
            for k = 1, most or 8 do cut[k] = lists[k] end
            lists = cut
        end
    end
    local texts = {}
    for _, l in ipairs(lists) do texts[#texts + 1] = table.concat(l, ", ") end
    return texts
end

local function resultClass(overload)
    local r = overload.results[1]
    return api.isClassType(r) and r or nil
end

-- Walks part (built here and taken down again) to depth levels; answers
-- {entries, edges}. An entry: {expr, class, static, depth, parent, via}. An
-- edge: {parent = entry, name, owner, args, class (of the result), expr}.
function discover.walk(part, depth, mostEntries)
    local began = qxsweep.now()
    local W = {}
    local ok, err = sweep.protected(world.build, part, W)
    if not ok then
        sweep.mark("error", "build", part, (tostring(err):gsub("\n", " ")))
        sweep.protected(world.teardown, W)
        return {entries = {}, edges = {}}
    end
    local entries, edges, seen = {}, {}, {}
    local env = sweep.envFor(W, {})
    local counted = 0

    -- access: the call or variable that reaches the value from its parent
    -- (":getChildAt(0)", ".emitter"), or for a root its whole source.
    local function add(access, value, class, d, parent, via, static, service)
        if not static then
            if seen[value] then return seen[value] end
        end
        -- A value handed out as a base class is seen as its own class, as a
        -- script would: QXObject:NAME(value:getType()), then tolua.cast.
        local cast
        if not static then
            local okT, real = pcall(function() return QXObject:NAME(value:getType()) end)
            if okT and real ~= class and api.classes[real] and api.isA(real, class) then
                class, cast = real, real
            end
        end
        local expr = (parent and parent.expr or "") .. access
        if cast then expr = string.format("tolua.cast(%s, %q)", expr, cast) end
        local e = {expr = expr, access = access, cast = cast, class = class, depth = d, parent = parent, via = via,
                   static = static, value = value, service = service or (parent and parent.service)}
        entries[#entries + 1] = e
        if not static then
            seen[value] = e
            counted = counted + 1
        end
        return e
    end

    for _, name in ipairs(W.roots or {}) do
        local v = W[name]
        local class = api.classOf(v)
        if class then add("W." .. name, v, class, 0) end
    end
    -- The services and the class tables (for their static functions).
    for _, c in ipairs(api.order) do
        local t = api.tableOf(c.path)
        if t then
            if c.byName.instance then
                local okI, s = pcall(t.instance, t)
                if okI and api.classOf(s) then add(c.path .. ":instance()", s, api.classOf(s), 0, nil, nil, false, true) end
            end
            add(c.path, t, c.path, 0, nil, nil, true, true)
        end
    end

    local function objects(t)
        for _, e in ipairs(entries) do
            if not e.static and api.isA(e.class, t) then return e.expr end
        end
        return nil
    end

    local function eval(expr)
        local chunk = loadstring("return " .. expr, "=probe")
        setfenv(chunk, env)
        return chunk
    end

    local i = 1
    while i <= #entries do
        local e = entries[i]
        i = i + 1
        -- Past the services' own members, only the services part walks
        -- what they answer.
        if e.depth < depth and (part == "services" or not e.service or e.depth == 0) then
            for _, fn in ipairs(api.functions(e.class)) do
                local wanted = not api.never(fn.owner, fn.name) and fn.name ~= "new" and fn.name ~= "createObj" and
                                   fn.name ~= "getType"
                if wanted then
                    for _, overload in ipairs(fn.overloads) do
                        local rc = resultClass(overload)
                        if rc and (overload.static == (e.static or false)) then
                            for _, args in ipairs(discover.argLists(overload, W.hints or {}, objects, sweep.long and 8 or 4)) do
                                local call = string.format("%s:%s(%s)", e.expr, fn.name, args)
                                local chunk = eval(call)
                                local okP, value = sweep.probe(part .. "/" .. call, chunk)
                                local class = okP and api.classOf(value)
                                if class then
                                    edges[#edges + 1] = {parent = e, name = fn.name, owner = fn.owner, args = args,
                                                         class = class, declared = rc, expr = call}
                                    if counted < mostEntries then
                                        add(string.format(":%s(%s)", fn.name, args), value, class, e.depth + 1, e, call)
                                    end
                                end
                            end
                        end
                    end
                end
            end
            for _, var in ipairs(api.variables(e.class)) do
                if api.isClassType(var.type) and (var.static or false) == (e.static or false) and var.name ~= "sType" then
                    local read = string.format("%s.%s", e.expr, var.name)
                    local okP, value = sweep.probe(part .. "/" .. read, eval(read))
                    local class = okP and api.classOf(value)
                    if class then
                        edges[#edges + 1] = {parent = e, name = var.name, owner = var.owner, variable = true,
                                             class = class, declared = var.type, expr = read}
                        if counted < mostEntries then add("." .. var.name, value, class, e.depth + 1, e, read) end
                    end
                end
            end
        end
    end
    for _, e in ipairs(entries) do e.value = nil end
    seen = nil
    sweep.protected(world.teardown, W)
    sweep.mark("took", qxsweep.now() - began)
    return {entries = entries, edges = edges, hints = W.hints or {}}
end

-- Every event code the API names: the constants of QXEvent and of the
-- classes derived from it, each with the source that names it.
function discover.eventCodes()
    local codes, seen = {}, {}
    -- Where two classes give one number two names (a touch event's and an
    -- object event's), the name of the class with more events is used.
    local classes = {}
    for _, c in ipairs(api.order) do
        if api.isA(c.path, "QXEvent") then classes[#classes + 1] = c end
    end
    table.sort(classes, function(a, b)
        if #a.constants ~= #b.constants then return #a.constants > #b.constants end
        return a.path < b.path
    end)
    for _, c in ipairs(classes) do
        for _, k in ipairs(c.constants) do
            if not seen[k.value] then
                seen[k.value] = true
                codes[#codes + 1] = {value = k.value, source = c.path .. "." .. k.name, class = c.path}
            end
        end
    end
    table.sort(codes, function(a, b) return a.value < b.value end)
    return codes
end

-- Which events the part's objects dispatch while the part's work runs: a
-- listener for every code on every dispatcher of the catalogue. Answers
-- {entry, code, step (of the work, 0 for the build), phase ("advance",
-- "render" or "script": where the engine was when it fired)} for the first
-- firing of each pair. The census is one unit of the progress file.
function discover.census(part, found)
    if sweep.skipped("census/" .. part) then return {} end
    local began = qxsweep.now()
    sweep.mark("probe", "census/" .. part)
    local W = {}
    local fired, list = {}, {}
    local step = 0
    local ok = sweep.protected(function()
        world.build(part, W)
        local env = sweep.envFor(W, {})
        local codes = discover.eventCodes()
        for _, e in ipairs(found.entries) do
            if not e.static and api.isA(e.class, "QXEventDispatcher") then
                local chunk = loadstring("return " .. e.expr, "=census")
                setfenv(chunk, env)
                local okV, v = pcall(chunk)
                if okV and api.classOf(v) then
                    for _, code in ipairs(codes) do
                        pcall(function()
                            v:addEventListener(code.value, QXFunction(function()
                                local key = e.expr .. "#" .. code.value
                                if not fired[key] then
                                    fired[key] = true
                                    list[#list + 1] = {entry = e, code = code, step = step, phase = qxsweep.phase()}
                                    sweep.mark("event", e.class, code.source, step, qxsweep.phase(), e.expr)
                                end
                            end))
                        end)
                    end
                end
            end
        end
        sweep.frames(2)
        for i, w in ipairs(world.parts[part].work) do
            step = i
            if type(w) == "string" then
                sweep.run(w, W, {})
            elseif w.frames then
                sweep.frames(w.frames, w.ms)
            elseif w.wait then
                sweep.frames(math.min(w.max or 30, 30))
            end
        end
        sweep.frames(2)
    end)
    sweep.protected(world.teardown, W)
    sweep.mark("probed", qxsweep.now() - began)
    if not ok then return {} end
    return list
end

-- The chain of entries from a root to e, root first.
function discover.chain(e)
    local list = {}
    while e do
        table.insert(list, 1, e)
        e = e.parent
    end
    return list
end

-- Source lines binding the chain to V.o1 .. V.on (the last is e itself);
-- answers the lines and the name of e's value.
function discover.bind(e, lines)
    local chain = discover.chain(e)
    local name
    for k, link in ipairs(chain) do
        -- Each link's call, on the value bound before it.
        local expr = k > 1 and ("V.o" .. (k - 1) .. link.access) or link.access
        if link.cast then expr = string.format("tolua.cast(%s, %q)", expr, link.cast) end
        name = "V.o" .. k
        lines[#lines + 1] = name .. " = " .. expr
    end
    return name, chain
end

return discover
