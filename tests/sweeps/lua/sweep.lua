-- The sweeps' common part: the API as the records give it, the doors and
-- how they run, the figures. Each driver (getter_delete.lua,
-- free_in_callback.lua, draw_reentry.lua, selftest.lua) loads this, makes
-- its list of doors and hands it to sweep.main.
--
-- A door is a table {id = "...", part = "scene", steps = {...}}: the world
-- part it starts from (world.lua builds it fresh for every door) and its
-- steps, each a line of Lua source, {frames = n} or {wait = "condition",
-- max = n}. Source lines see W (the part's objects), V (the door's own
-- values), P(x, y) (a point) and sweep; every line runs protected, so a
-- refused call or a deleted value is an answer, not a stop. Doors are
-- source so that the runner can write any door out as its reproducer.
--
-- The progress file (qxsweep.mark) says what runs: "door <id>", its source
-- lines ("src"), each step as it starts ("step <n>"), every API call
-- ("call Class.member"), "end <id>" when it passed. The runner reads it
-- after a crash to name the door, the step and the call.

local sweep = {}
local host = qxsweep
local ARGS = host.args
sweep.args = ARGS
sweep.form = ARGS.form or "short"
sweep.long = sweep.form == "long"

local function mark(...)
    local parts = {...}
    for i = 1, select("#", ...) do parts[i] = tostring(parts[i]) end
    host.mark(table.concat(parts, " "))
end
sweep.mark = mark

-- --- the API ---------------------------------------------------------------------

local api = {classes = {}, order = {}, total = 0}
sweep.api = api

for _, c in ipairs(dofile(host.apiFile)) do
    c.byName = {}
    c.names = {}
    for _, f in ipairs(c.functions) do
        if not c.byName[f.name] then
            c.byName[f.name] = {}
            c.names[#c.names + 1] = f.name
        end
        local list = c.byName[f.name]
        list[#list + 1] = f
        f.owner = c.path
    end
    c.vars = {}
    for _, v in ipairs(c.variables) do
        c.vars[v.name] = v
        v.owner = c.path
    end
    api.classes[c.path] = c
    api.order[#api.order + 1] = c
    api.total = api.total + #c.names + #c.variables
end

-- The class table of a script path ("QXObject.Type" is QXObject["Type"]).
function api.tableOf(path)
    local t = _G
    for part in path:gmatch("[^.]+") do
        if type(t) ~= "table" then return nil end
        t = rawget(t, part)
    end
    return type(t) == "table" and t or nil
end

-- The class and its bases, nearest first.
function api.chain(path)
    local list, c, n = {}, api.classes[path], 0
    while c and n < 32 do
        list[#list + 1] = c
        c = c.base and api.classes[c.base]
        n = n + 1
    end
    return list
end

function api.isA(path, ancestor)
    for _, c in ipairs(api.chain(path)) do
        if c.path == ancestor then return true end
    end
    return false
end

-- Every function name a value of the class answers, with the overloads of
-- the nearest class that declares it: {name, owner, overloads}.
function api.functions(path)
    local cached = api.classes[path] and api.classes[path].allFunctions
    if cached then return cached end
    local list, seen = {}, {}
    for _, c in ipairs(api.chain(path)) do
        for _, name in ipairs(c.names) do
            if not seen[name] then
                seen[name] = true
                list[#list + 1] = {name = name, owner = c.path, overloads = c.byName[name]}
            end
        end
    end
    if api.classes[path] then api.classes[path].allFunctions = list end
    return list
end

function api.variables(path)
    local list, seen = {}, {}
    for _, c in ipairs(api.chain(path)) do
        for _, v in ipairs(c.variables) do
            if not seen[v.name] then
                seen[v.name] = true
                list[#list + 1] = v
            end
        end
    end
    return list
end

-- The registered class of a value, or nil for anything else.
function api.classOf(v)
    if type(v) ~= "userdata" then return nil end
    local ok, name = pcall(tolua.type, v)
    if not ok or type(name) ~= "string" then return nil end
    name = name:gsub("^const ", ""):gsub("::", ".")
    return api.classes[name] and name or nil
end

function api.isClassType(t)
    return t ~= nil and api.classes[t] ~= nil
end

-- Functions that free, release, replace or make again what they are called
-- on or what it holds, found by name: the doors of the free-in-callback
-- sweep, and what the owners' work leaves out.
local FREEING = {"^release", "^remove", "^clear", "^purge", "^unload", "^createTexture$", "^create$", "^set%a*Url$",
                 "^setMesh$", "^changeScene$", "^setSceneFile$", "^initWithEmpty$", "^initWithXML$", "^dispose$",
                 "^delete$", "^del%u", "^dropMap$", "^init$", "^setLayout$", "^setStory$", "^setEffect$",
                 "^setTexture", "^setEntity$", "^setAvatarTxt$", "^releaseTerrain$", "^reset", "^stop$", "^close$",
                 "^disposeTween$", "^pushPool$", "^setAnimSet$", "^setStateSkin$", "^setBackground$",
                 "^setFrameUrls$", "^setEffectSystem$", "^removeEffectSystem$", "^destroy"}
function api.isFreeing(name)
    for _, pattern in ipairs(FREEING) do
        if name:find(pattern) then return true end
    end
    return false
end

-- Members no door calls: the first ends the process, the second opens a
-- browser window on the desktop, the third waits on a real socket peer.
local NEVER = {["QXPlatform.exitGame"] = true, ["QXPlatform.navigateToURL"] = true}
for name in (ARGS.never or ""):gmatch("[^,%s]+") do NEVER[name] = true end
function api.never(owner, name)
    return NEVER[owner .. "." .. name] or NEVER[owner] or false
end

-- --- the figures ---------------------------------------------------------------------

local figures = {doors = 0, passed = 0, calls = 0, scriptErrors = 0, skipped = 0, probes = 0}
sweep.figures = figures
local reached = {}
local functionNames = {} -- function value -> "Class.member"

-- Every function of every live class table, and every variable getter, by
-- value: the call hook names what it sees.
for _, c in ipairs(api.order) do
    local t = api.tableOf(c.path)
    if t then
        for _, name in ipairs(c.names) do
            local key = name == "new" and "new" or name
            local f = rawget(t, key)
            if type(f) == "function" and not functionNames[f] then functionNames[f] = c.path .. "." .. name end
        end
        local gets = rawget(t, ".get")
        if type(gets) == "table" then
            for _, v in ipairs(c.variables) do
                local f = rawget(gets, v.name)
                if type(f) == "function" and not functionNames[f] then functionNames[f] = c.path .. "." .. v.name end
            end
        end
        local call = rawget(t, ".call")
        if type(call) == "function" and not functionNames[call] then functionNames[call] = c.path .. ".new" end
    end
end

local function noteReached(name)
    if not reached[name] then
        reached[name] = true
        mark("reach", name)
    end
end
sweep.noteReached = noteReached

local getinfo = debug.getinfo
local function hook()
    local info = getinfo(2, "f")
    local name = info and functionNames[info.func]
    if name then
        figures.calls = figures.calls + 1
        host.mark("call " .. name)
        noteReached(name)
    end
end

function sweep.hookThread(co)
    if co then debug.sethook(co, hook, "c") else debug.sethook(hook, "c") end
end

-- fn(...) with its API calls counted. The hook is set only around a door's
-- lines and the probes: the drivers' own work (the walk's bookkeeping,
-- making the doors) would pay for it on every Lua call.
local function counted(fn, ...)
    debug.sethook(hook, "c")
    local result = {pcall(fn, ...)}
    debug.sethook()
    return unpack(result)
end
sweep.counted = counted

-- --- values as source ----------------------------------------------------------------

local function show(v)
    local t = type(v)
    if t == "string" then return string.format("%q", v)
    elseif t == "number" then
        if v ~= v then return "0/0" elseif v == 1 / 0 then return "1/0" elseif v == -1 / 0 then return "-1/0" end
        return string.format("%.17g", v)
    end
    return tostring(v)
end
sweep.show = show

-- A point: scripts get points only out of point vectors. Each call has a
-- vector of its own, so one point never moves another.
function sweep.P(x, y)
    local vector = QXPointVector()
    vector:push(x or 0, y or 0)
    sweep.keepAlive = sweep.keepAlive or {}
    sweep.keepAlive[#sweep.keepAlive + 1] = vector
    return vector:get(0)
end

-- --- checks a door makes itself -----------------------------------------------------------

-- A fault no sanitizer sees (engine work that ran inside itself): said on
-- standard error in the form the runner reads, and the process ends here,
-- as a sanitizer would end it.
function sweep.fault(text)
    mark("script-fault", text)
    io.stderr:write(debug.traceback(), "\n")
    qxsweep.fail(text)
end

-- Lines that watch the frame: ENTER_FRAME must come once a frame of the
-- host's loop (a tick run from anywhere else is engine work inside
-- itself), and a delayed call must fire once.
sweep.watchFrame = {
    "V.frameSeen = -1; QXStage:instance():addEventListener(QXEvent.ENTER_FRAME, QXFunction(function() " ..
        "local f = qxsweep.frameCount() if V.frameSeen == f then sweep.fault('ENTER_FRAME dispatched twice in one " ..
        "frame of the loop (a frame tick run inside the frame or outside the loop)') end V.frameSeen = f end))",
    "V.delayedRuns = 0; QXScheduler:instance():delayCall(QXFunction(function() V.delayedRuns = V.delayedRuns + 1 " ..
        "if V.delayedRuns > 1 then sweep.fault('a delayed call fired twice') end end), 0)",
}

-- The numbers an object answers now: each named getter called without
-- arguments and each named variable read, as name -> number (what raises an
-- error or answers something else is left out).
function sweep.numbersOf(v, getters, variables)
    local found = {}
    if v == nil then return found end
    for _, name in ipairs(getters or {}) do
        local ok, value = pcall(function() return v[name](v) end)
        if ok and type(value) == "number" then found[name] = value end
    end
    for _, name in ipairs(variables or {}) do
        local ok, value = pcall(function() return v[name] end)
        if ok and type(value) == "number" then found["." .. name] = value end
    end
    return found
end

local function finite(x)
    return x == x and x ~= 1 / 0 and x ~= -1 / 0
end

-- A value that sticks: the object, given the edge numbers and then valid
-- ones again, must answer as it did after the valid ones alone. Each side
-- is three readings some frames apart: a number that was finite must be
-- finite again, and one that changed at every reading (a frame, a time, a
-- count) must change again. `what` names the door's object.
function sweep.checkRecovered(what, before, after)
    for name, b1 in pairs(before[1]) do
        local b2, b3 = before[2][name], before[3][name]
        local a1, a2, a3 = after[1][name], after[2][name], after[3][name]
        if b2 ~= nil and b3 ~= nil and a1 ~= nil and a2 ~= nil and a3 ~= nil and finite(b1) and finite(b2) and
            finite(b3) then
            if not finite(a3) then
                sweep.fault(string.format("%s: %s answers %s after a valid number followed the edge numbers " ..
                                              "(it answered %s before them)", what, name, show(a3), show(b3)))
            elseif b1 ~= b2 and b2 ~= b3 and a1 == a2 and a2 == a3 then
                sweep.fault(string.format("%s: %s no longer changes from frame to frame after a valid number " ..
                                              "followed the edge numbers (it went %s, %s, %s before them; stays " ..
                                              "%s now)", what, name, show(b1), show(b2), show(b3), show(a3)))
            end
        end
    end
end

-- --- listeners --------------------------------------------------------------------------

-- Every listener a door (or the census) adds is noted, so the teardown can
-- take exactly those away: a service's other listeners are the engine's
-- own (the input poll on the stage, the application's keys) and stay.
local added = {}
local rawAdd = rawget(QXEventDispatcher, "addEventListener")
rawset(QXEventDispatcher, "addEventListener", function(self, eventType, listener, ...)
    added[#added + 1] = {self, eventType, listener}
    return rawAdd(self, eventType, listener, ...)
end)

-- A listener of the world's own, which the teardown keeps.
function sweep.keepListener(dispatcher, eventType, listener)
    return rawAdd(dispatcher, eventType, listener)
end

function sweep.dropListeners()
    for i = #added, 1, -1 do
        local l = added[i]
        pcall(function() l[1]:removeEventListener(l[2], l[3]) end)
    end
    added = {}
end

-- --- owners' work -----------------------------------------------------------------------

-- Functions an owner's work leaves out besides the freeing ones: those that
-- wait for a peer or a person, or end what the host runs.
local POKE_SKIP = {connect = true, lockCursor = true, showCursor = true}

-- Every function of the value's class (class, when given, stands for a
-- value already deleted) that needs no argument, except the freeing ones:
-- what an owner does with its pieces, called after one was let go.
function sweep.poke(v, class)
    class = class or api.classOf(v)
    if not class or v == nil then return 0 end
    local n = 0
    for _, fn in ipairs(api.functions(class)) do
        if not api.isFreeing(fn.name) and not api.never(fn.owner, fn.name) and not POKE_SKIP[fn.name] and
            fn.name ~= "new" and fn.name ~= "createObj" and fn.name ~= "instance" then
            for _, overload in ipairs(fn.overloads) do
                local needs = false
                for _, p in ipairs(overload.params) do if not p.optional then needs = true end end
                if not overload.static and not needs then
                    n = n + 1
                    pcall(function() return v[fn.name](v) end)
                    break
                end
            end
        end
    end
    return n
end

-- --- running doors ---------------------------------------------------------------------

local yield = coroutine.yield

function sweep.frames(n, ms)
    yield(n, ms or 16)
end

-- Runs fn(...) in a coroutine of its own that may ask for frames: an error
-- comes back as false and its message, as from pcall.
local function protected(count, fn, ...)
    local co = coroutine.create(fn)
    if count then sweep.hookThread(co) end
    local result = {coroutine.resume(co, ...)}
    while true do
        if not result[1] then return false, result[2] end
        if coroutine.status(co) == "dead" then return true, unpack(result, 2) end
        yield(result[2], result[3])
        result = {coroutine.resume(co)}
    end
end

function sweep.protected(fn, ...)
    return protected(false, fn, ...)
end

-- The same with the API calls counted: the world's builds and teardowns.
function sweep.protectedCounted(fn, ...)
    return protected(true, fn, ...)
end

function sweep.waitUntil(predicate, most)
    for _ = 1, most or 200 do
        local ok, done = pcall(predicate)
        if ok and done then return true end
        yield(1, 16)
    end
    return false
end

local world -- world.lua, loaded by main

local function stepText(step)
    if type(step) == "string" then return step end
    if step.frames then return string.format("{frames = %d%s}", step.frames, step.ms and (", ms = " .. step.ms) or "") end
    if step.wait then return string.format("{wait = %q, max = %d}", step.wait, step.max or 200) end
    return "?"
end
sweep.stepText = stepText

local function compile(code, env)
    local chunk, err = loadstring(code, "=door")
    if not chunk then return nil, err end
    setfenv(chunk, env)
    return chunk
end

local function envFor(W, V)
    return setmetatable({W = W, V = V, P = sweep.P, sweep = sweep}, {__index = _G})
end
sweep.envFor = envFor

-- Runs one line of a door; errors are the script's answers and only counted.
function sweep.run(code, W, V)
    local chunk, err = compile(code, envFor(W, V))
    if not chunk then
        mark("error", "compile", err)
        figures.scriptErrors = figures.scriptErrors + 1
        return false, err
    end
    local ok, e = counted(chunk)
    if not ok then
        figures.scriptErrors = figures.scriptErrors + 1
        if sweep.verbose then print("door error: " .. tostring(e)) end
    end
    return ok, e
end

-- The worlds of the doors that keep theirs (door.keep) to the end of the run.
sweep.kept = {}

-- Writes the door's source to the progress file, then runs it: the part
-- built fresh, its steps, the part taken down (or, for a door with keep,
-- held until the run ends and the script state closes).
function sweep.runDoor(door)
    figures.doors = figures.doors + 1
    local began = host.now()
    mark("door", door.id)
    mark("part", door.part or "-")
    for i, step in ipairs(door.steps) do mark("src", i, (stepText(step):gsub("\n", "\\n"))) end
    mark("go")
    local W, V = {}, {}
    local built = true
    if door.part then
        mark("step", 0)
        local ok, err = sweep.protectedCounted(world.build, door.part, W)
        if not ok then
            mark("error", "build", (tostring(err):gsub("\n", " ")))
            built = false
            -- A reproducer whose world is not there checks nothing: say so
            -- rather than pass.
            if ARGS.repro then sweep.fault("the part " .. door.part .. " was not built: " .. tostring(err)) end
        end
    end
    if built then
        for i, step in ipairs(door.steps) do
            mark("step", i)
            if type(step) == "string" then
                sweep.run(step, W, V)
            elseif step.frames then
                sweep.frames(step.frames, step.ms)
            elseif step.wait then
                local chunk = compile("return " .. step.wait, envFor(W, V))
                if chunk then sweep.waitUntil(chunk, step.max) end
            end
        end
    end
    if door.keep then
        -- Held to the end of the run, as a game holds its world when it
        -- ends: the script state closes with every value still held, and
        -- the order the collectors free them in at exit is walked too.
        mark("step", "kept")
        sweep.kept[#sweep.kept + 1] = {W = W, V = V}
    else
        mark("step", "teardown")
        sweep.protectedCounted(world.teardown, W)
    end
    if built then figures.passed = figures.passed + 1 end
    mark("end", door.id)
    mark("took", host.now() - began)
    -- A door that closed the stage (its dispose ends the game) leaves no
    -- frames for the doors after it: the runner starts the host again.
    if host.closed() then
        mark("restart", "the stage was closed")
        host.restart("the stage was closed by " .. door.id)
    end
end

-- --- the run -----------------------------------------------------------------------

local skip = {}
local function readSkip(path)
    local f = path and io.open(path, "r")
    if not f then return end
    -- One id (or family ending in *) a line; door ids may hold "#".
    for line in f:lines() do
        local id = line:match("^([^\t]+)")
        if id and not id:find("^%s*%-%-") then skip[(id:gsub("%s+$", ""))] = true end
    end
    f:close()
end
readSkip(ARGS.skipfile)
for id in (ARGS.skip or ""):gmatch("[^,]+") do skip[id] = true end

-- A skip may name a family: "*" stands for any text
-- ("draw-reentry/*/inside-draw/stage").
local function globMatches(pattern, id)
    local lua = "^" .. pattern:gsub("[%^%$%(%)%%%.%[%]%+%-%?]", "%%%0"):gsub("%*", ".*") .. "$"
    return id:find(lua) ~= nil
end

function sweep.skipped(id)
    if skip[id] then return true end
    for pattern in pairs(skip) do
        if pattern:find("*", 1, true) and globMatches(pattern, id) then return true end
    end
    return false
end

-- A probe: a call made to learn the world (discovery), named in the
-- progress file first, so that one that crashes is skipped next time.
function sweep.probe(id, fn, ...)
    if sweep.skipped("probe/" .. id) then return false, "skipped" end
    figures.probes = figures.probes + 1
    mark("probe", "probe/" .. id)
    local began = host.now()
    local result = {counted(fn, ...)}
    mark("probed", host.now() - began)
    return unpack(result)
end

-- A list of doors as the Lua source that makes it again.
function sweep.doorSource(door)
    local lines = {"{", string.format("  id = %q,", door.id), string.format("  part = %s,", door.part and
                                                                                string.format("%q", door.part) or "nil"),
                   "  steps = {"}
    for _, step in ipairs(door.steps) do
        if type(step) == "string" then
            lines[#lines + 1] = string.format("    %q,", step)
        else
            lines[#lines + 1] = "    " .. stepText(step) .. ","
        end
    end
    lines[#lines + 1] = "  },"
    if door.keep then lines[#lines + 1] = "  keep = true," end
    lines[#lines + 1] = "}"
    return table.concat(lines, "\n")
end

function sweep.writeDoors(path, doors)
    local f = io.open(path .. ".part", "w")
    if not f then return end
    f:write("-- The doors of one sweep, as the driver made them.\nreturn {\n")
    for _, door in ipairs(doors) do f:write(sweep.doorSource(door), ",\n") end
    f:write("}\n")
    f:close()
    os.rename(path .. ".part", path)
end

-- Ends a driver's door list: marks how many of the members it meant to
-- reach (a set of names) its doors reach, and lets the last door keep its
-- world to the end of the run, so the script state closes with every value
-- still held, as when a game ends.
function sweep.finishDoors(label, allMembers, reachedMembers, doors)
    local total, reached = 0, 0
    for member in pairs(allMembers) do
        total = total + 1
        if reachedMembers[member] then reached = reached + 1 end
    end
    sweep.mark(label, reached, total)
    if #doors > 0 then doors[#doors].keep = true end
    return doors
end

local co

-- Runs the driver: makeDoors() (inside the run, so it may build parts and
-- ask for frames) answers the doors in order; each is run unless skipped.
-- With repro=FILE the one door that file returns runs instead; with
-- only=ID the one door of that id.
function sweep.main(makeDoors)
    world = dofile(host.luaDir .. "/world.lua")
    world.init(sweep)
    sweep.world = world
    co = coroutine.create(function()
        local started = host.now()
        mark("total", api.total)
        local ok, err = sweep.protected(world.prepare)
        if not ok then
            mark("error", "prepare", (tostring(err):gsub("\n", " ")))
            print("sweep: the world's fixtures cannot be made: " .. tostring(err))
            qxsweep_status = 3
            return
        end
        local doors
        if ARGS.repro then
            local chunk, cerr = loadfile(ARGS.repro)
            if not chunk then error(cerr) end
            doors = {chunk()}
            sweep.verbose = true
        elseif ARGS.doorsfile and io.open(ARGS.doorsfile, "r") then
            -- The doors this sweep made when the host first ran: a host
            -- started again after a fault walks the same list without
            -- learning the world again.
            doors = dofile(ARGS.doorsfile)
        else
            local made
            ok, made = sweep.protected(makeDoors)
            if not ok then error("making the doors: " .. tostring(made)) end
            doors = made
            -- Ids name doors in the skips and the runner's lists: one that
            -- comes again (another owner of the same class) gets a number.
            local seen = {}
            for _, door in ipairs(doors) do
                local n = (seen[door.id] or 0) + 1
                seen[door.id] = n
                if n > 1 then door.id = door.id .. " #" .. n end
            end
            -- The long form ends its run as the engine ends: the last door
            -- keeps its world, and the script state closes with every value
            -- still held.
            if sweep.long and #doors > 0 then doors[#doors].keep = true end
            if ARGS.doorsfile then sweep.writeDoors(ARGS.doorsfile, doors) end
        end
        mark("plan", #doors)
        -- A shard (shard=K/N) walks doors K, K+N, K+2N, ... of the list, so
        -- that N hosts at once walk a long form to its end; its last door
        -- keeps its world, as the last door of a whole run does.
        local shardK, shardN = (ARGS.shard or ""):match("^(%d+)/(%d+)$")
        shardK, shardN = tonumber(shardK), tonumber(shardN)
        local function inShard(i)
            return not shardN or (i - 1) % shardN == shardK - 1
        end
        if shardN and not ARGS.repro then
            for i = #doors, 1, -1 do
                if inShard(i) then
                    doors[i].keep = true
                    break
                end
            end
        end
        for i, door in ipairs(doors) do
            if ARGS.only and door.id ~= ARGS.only then
                -- not this one
            elseif not ARGS.repro and not inShard(i) then
                -- another shard's
            elseif not ARGS.repro and sweep.skipped(door.id) then
                figures.skipped = figures.skipped + 1
                mark("skip", door.id)
            else
                sweep.runDoor(door)
            end
        end
        local count = 0
        for _ in pairs(reached) do count = count + 1 end
        mark("figures", string.format("doors=%d passed=%d calls=%d probes=%d skipped=%d errors=%d reached=%d total=%d ms=%d",
            figures.doors, figures.passed, figures.calls, figures.probes, figures.skipped, figures.scriptErrors, count,
            api.total, host.now() - started))
        mark("finished")
    end)
end

function qxsweep_resume()
    if not co or coroutine.status(co) == "dead" then return nil end
    local ok, n, ms = coroutine.resume(co)
    if not ok then error(n, 0) end
    if coroutine.status(co) == "dead" then return nil end
    return n or 1, ms or 16
end

-- The engine's callbacks run on the main thread: count their calls too.
sweep.hookThread(nil)

return sweep
