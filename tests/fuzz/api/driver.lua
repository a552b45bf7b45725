-- Turns fuzz inputs into work for the whole script API (fuzz_script_api.cpp
-- loads this once and calls qxfuzz_run with each input).
--
-- Two forms of input. One that starts with the byte 0xA7 is read in the
-- second form, which adds what the first could not make: values handed to
-- tolua.takeownership and collected, a class's ".collector" called
-- directly, the freeing functions (release, remove*, clear*, purge*,
-- unload*, dispose, createTexture, set...Url, setMesh, changeScene,
-- setSceneFile, initWithEmpty, initWithXML, ...) called on purpose and from
-- callbacks, QXFunctions that name the class their argument is handed over
-- as, and deep trees (display chains past the depth limit, loops of
-- containers, XML chains). Any other input is read in the first form,
-- byte for byte as before, so the crash inputs kept under
-- tests/fuzz/regressions replay what they found.
--
-- The classes are the registered ones (qxfuzz.classes, in the class order);
-- each class's functions and variables are read from its live table and its
-- bases', so nothing here lists the API by hand. An input is read byte by
-- byte as a list of operations: constructions, calls, variable reads and
-- writes, deletes and disposes, listeners, scheduled calls, tweens and loads
-- whose callbacks delete or dispose objects, and frames. Every call into the
-- engine is protected; the error is what a script would get and is dropped.

local MAX_OPS = 160
local MAX_FRAMES = 24
local MAX_CALLBACK_RUNS = 64
local POOL_SIZE = 48
local DEAD_SIZE = 16
local MAX_ARGS = 6

-- The two members that leave the sandbox: the first ends the process, the
-- second opens a browser window on the desktop.
local SKIP = {["QXPlatform.exitGame"] = true, ["QXPlatform.navigateToURL"] = true}
-- QX_API_FUZZ_SKIP=Class,Class.member,... leaves more out: a fault found and
-- not mended yet need not stop the search for others (".collector" or
-- "Class..collector" leaves out the collector entries called directly).
for name in (os.getenv("QX_API_FUZZ_SKIP") or ""):gmatch("[^,%s]+") do SKIP[name] = true end

-- --- the API, from the class records and the live tables --------------------

local classes = {}
local classOf = {}   -- class table -> record
local byName = {}    -- script path and plain name -> record
local constants = {} -- every constant value of every class (event codes among them)
local allMembers = 0

local FORM2_MARK = 0xA7
local form = 1

local function isRuntimeKey(key)
    return key:sub(1, 2) == "__" or key:sub(1, 6) == "tolua_" or (key:sub(1, 1) == "." and key ~= ".call")
end

local function sortedKeys(t)
    local keys = {}
    if type(t) == "table" then
        for k in pairs(t) do
            if type(k) == "string" then keys[#keys + 1] = k end
        end
    end
    table.sort(keys)
    return keys
end

for _, c in ipairs(qxfuzz.classes) do
    local ok, tbl
    if c.outer ~= "" then
        ok, tbl = pcall(function() return _G[c.outer][c.name] end)
    else
        ok, tbl = true, rawget(_G, c.name)
    end
    if ok and type(tbl) == "table" then
        local path = c.outer ~= "" and (c.outer .. "." .. c.name) or c.name
        local rec = {path = path, tbl = tbl, base = c.base, own = {}, gets = {}, sets = {}}
        for _, key in ipairs(sortedKeys(tbl)) do
            if type(rawget(tbl, key)) == "function" and not isRuntimeKey(key) and not SKIP[path .. "." .. key] then
                rec.own[#rec.own + 1] = key
            end
        end
        rec.gets = sortedKeys(rawget(tbl, ".get"))
        rec.sets = sortedKeys(rawget(tbl, ".set"))
        allMembers = allMembers + #rec.own + #rec.gets
        for name, value in pairs(c.constants) do constants[#constants + 1] = value end
        if not SKIP[path] then classes[#classes + 1] = rec end
        classOf[tbl] = rec
        byName[path] = rec
        byName[c.name] = byName[c.name] or rec
    end
end
table.sort(constants)

-- Functions that free, release, replace or make again, by name (the same
-- families the sweeps of tests/sweeps walk).
local FREEING = {"^release", "^remove", "^clear", "^purge", "^unload", "^createTexture$", "^create$", "^set%a*Url$",
                 "^setMesh$", "^changeScene$", "^setSceneFile$", "^initWithEmpty$", "^initWithXML$", "^dispose$",
                 "^del%u", "^init$", "^setLayout$", "^setStory$", "^setEffect$", "^setTexture", "^setEntity$",
                 "^setAvatarTxt$", "^releaseTerrain$", "^reset", "^stop$", "^disposeTween$", "^pushPool$",
                 "^setEffectSystem$", "^removeEffectSystem$"}
local function isFreeing(name)
    for _, pattern in ipairs(FREEING) do
        if name:find(pattern) then return true end
    end
    return false
end

-- Members with those of the bases, nearest first.
for _, rec in ipairs(classes) do
    rec.funcs, rec.allGets, rec.allSets = {}, {}, {}
    local seen = {}
    local r, depth = rec, 0
    while r and depth < 32 do
        for _, k in ipairs(r.own) do
            if not seen[k] then seen[k] = true; rec.funcs[#rec.funcs + 1] = {r, k} end
        end
        for _, k in ipairs(r.gets) do rec.allGets[#rec.allGets + 1] = {r, k} end
        for _, k in ipairs(r.sets) do rec.allSets[#rec.allSets + 1] = {r, k} end
        r, depth = byName[r.base], depth + 1
    end
    rec.freeing = {}
    for _, m in ipairs(rec.funcs) do
        if isFreeing(m[2]) then rec.freeing[#rec.freeing + 1] = m end
    end
    rec.collector = rawget(rec.tbl, ".collector")
    rec.ctors = {}
    for _, k in ipairs({"new", "new_local", ".call", "createObj", "instance", "fromPool"}) do
        if type(rawget(rec.tbl, k)) == "function" then rec.ctors[#rec.ctors + 1] = k end
    end
    if rawget(rec.tbl, ".get") and rawget(rec.tbl[".get"], "sType") then rec.ctors[#rec.ctors + 1] = "CREATE" end
end

-- The services: every class whose table answers instance().
-- QX_API_FUZZ_SPARE_SERVICES=1 keeps them alive (no delete, dispose or
-- release of a service), so that a known fault there does not hide others.
local SPARE_SERVICES = os.getenv("QX_API_FUZZ_SPARE_SERVICES") ~= nil
local ENDINGS = {delete = true, dispose = true, release = true, destroy = true}
local isService = {}
local services = {}
for _, rec in ipairs(classes) do
    if type(rawget(rec.tbl, "instance")) == "function" then
        local ok, s = pcall(rec.tbl.instance, rec.tbl)
        if ok and type(s) == "userdata" then services[#services + 1] = s end
    end
end

-- --- coverage ----------------------------------------------------------------

local reached = {} -- "Class.member" -> true

-- QX_API_FUZZ_COVERAGE_FILE=path appends each member as it is first reached,
-- so that runs which end in a crash still count.
local coverageFile = os.getenv("QX_API_FUZZ_COVERAGE_FILE")

local function note(rec, key)
    local name = rec.path .. "." .. key
    if reached[name] then return end
    reached[name] = true
    if coverageFile then
        local f = io.open(coverageFile, "a")
        if f then
            f:write(name, "\n")
            f:close()
        end
    end
end

function qxfuzz_report()
    local classCount, memberCount = 0, 0
    local lines = {}
    for _, rec in ipairs(classes) do
        local hit, total = {}, #rec.own + #rec.gets
        for _, k in ipairs(rec.own) do if reached[rec.path .. "." .. k] then hit[#hit + 1] = k end end
        for _, k in ipairs(rec.gets) do if reached[rec.path .. "." .. k] then hit[#hit + 1] = k end end
        if #hit > 0 then classCount = classCount + 1 end
        memberCount = memberCount + #hit
        lines[#lines + 1] = string.format("  %s %d/%d: %s", rec.path, #hit, total, table.concat(hit, " "))
    end
    io.stderr:write(string.format("qxfuzz coverage: %d of %d classes, %d of %d members\n", classCount, #classes,
        memberCount, allMembers))
    io.stderr:write(table.concat(lines, "\n"), "\n")
end

-- --- tracing ---------------------------------------------------------------------
-- QX_API_FUZZ_TRACE=1 writes what each input does to stderr as Lua-like
-- lines, the start of a readable reproducer.

local TRACE = os.getenv("QX_API_FUZZ_TRACE") ~= nil
local names = setmetatable({}, {__mode = "k"})
local nameCount = 0
local LONG_STRING

local function nameOf(v, prefix)
    if names[v] == nil then
        nameCount = nameCount + 1
        names[v] = (prefix or "o") .. nameCount
    end
    return names[v]
end

local function show(v)
    local t = type(v)
    if t == "string" then
        if v == LONG_STRING then return "LONG" end
        return string.format("%q", v)
    elseif t == "number" then
        if v ~= v then return "0/0" elseif v == 1 / 0 then return "1/0" elseif v == -1 / 0 then return "-1/0" end
        return string.format("%.17g", v)
    elseif t == "userdata" then
        return names[v] or nameOf(v, "u")
    elseif t == "function" or t == "table" then
        return names[v] or tostring(v)
    end
    return tostring(v)
end

local function showList(list, n)
    local parts = {}
    for i = 1, n do parts[i] = show(list[i]) end
    return table.concat(parts, ", ")
end

local function trace(...)
    if TRACE then io.stderr:write(string.format(...), "\n") end
end

-- --- the input -----------------------------------------------------------------

local data, pos = "", 1
local pool, dead, owned = {}, {}, {}
local epoch = 0
local callbackRuns, framesRun = 0, 0

local function byte()
    if pos > #data then return nil end
    local b = data:byte(pos)
    pos = pos + 1
    return b
end

local function u8() return byte() or 0 end

local function u16() return u8() * 256 + u8() end

local function pick(list)
    local n = #list
    if n == 0 then return nil end
    if n <= 256 then return list[u8() % n + 1] end
    return list[u16() % n + 1]
end

local function recordOf(v)
    if type(v) ~= "userdata" then return nil end
    local mt = getmetatable(v)
    for _ = 1, 32 do
        if mt == nil then return nil end
        local rec = classOf[mt]
        if rec then return not SKIP[rec.path] and rec or nil end
        mt = getmetatable(mt)
    end
    return nil
end

local function keep(v)
    if type(v) ~= "userdata" or not recordOf(v) then return end
    nameOf(v)
    if #pool < POOL_SIZE then
        pool[#pool + 1] = v
    else
        pool[u8() % POOL_SIZE + 1] = v
    end
end

local function buried(v)
    if #dead < DEAD_SIZE then dead[#dead + 1] = v else dead[(#dead % DEAD_SIZE) + 1] = v end
end

-- The results of a protected call: the objects among them join the pool.
local function keepAll(ok, ...)
    if not ok then
        trace("  -- error: %s", tostring((...)):sub(1, 200))
        return
    end
    local shown = {}
    for i = 1, select("#", ...) do
        local v = select(i, ...)
        keep(v)
        shown[i] = show(v)
    end
    if #shown > 0 then trace("  -- returns %s", table.concat(shown, ", ")) end
end

local function kill(v, dispose)
    if type(v) ~= "userdata" or (SPARE_SERVICES and isService[v]) then return end
    trace("%s:%s()", show(v), dispose and "dispose" or "delete")
    if dispose then
        pcall(function() v:dispose() end)
    else
        pcall(function() v:delete() end)
    end
    buried(v)
end

local SMALL_STRINGS = {
    "data/ball.png", "data/coin_0.png", "data/chime.mp3", "data/swing.effect", "data/hit.effect",
    "data/every_kind.particle", "data/widgets.xml", "data/richtext.xml", "data/full.story", "data/game.cfg",
    "data/scene.xml", "data/weathers.xml", "data/empty_grid.map", "missing.png", "a", "x", "name", "default",
    "<font color='#ff0000'>red</font><a href='x'>link</a>", "%s%d%n", "\0\1\255", "../..", "/", "#ffffff",
    "alpha", "y", "scaleX", "rotationZ", "width", "height", "UTF-8", "GBK", "\228\184\173\230\150\135",
}
LONG_STRING = string.rep("long text ", 6554)

local makeCallback

-- The class names a QXFunction may name for its argument (second form):
-- the event classes first, then any class, a name no class has, none.
local TYPE_NAMES = {""}
for _, rec in ipairs(classes) do
    local r, depth, event = rec, 0, false
    while r and depth < 32 do
        if r.path == "QXEvent" then event = true end
        r, depth = byName[r.base], depth + 1
    end
    if event then table.insert(TYPE_NAMES, 2, rec.path) else TYPE_NAMES[#TYPE_NAMES + 1] = rec.path end
end
TYPE_NAMES[#TYPE_NAMES + 1] = "NoSuchClass"

local function newFunction(target)
    local cb = makeCallback(target)
    local typeName = form == 2 and pick(TYPE_NAMES) or nil
    local ok, f
    if typeName then
        ok, f = pcall(QXFunction, cb, typeName)
    else
        ok, f = pcall(QXFunction, cb)
    end
    if not ok then return nil end
    names[f] = "QXFunction(" .. names[cb] .. (typeName and (", " .. show(typeName)) or "") .. ")"
    return f
end

-- One argument, drawn from every kind a script can pass.
local function value(target)
    local k = u8() % 28
    if k == 0 then return nil
    elseif k == 1 then return true
    elseif k == 2 then return false
    elseif k == 3 then return 0
    elseif k == 4 then return 0 / 0
    elseif k == 5 then return 1 / 0
    elseif k == 6 then return -1 / 0
    elseif k == 7 then return 1e300
    elseif k == 8 then return -1
    elseif k == 9 then return -2147483649
    elseif k == 10 then return 4294967296
    elseif k == 11 or k == 12 then return u8()
    elseif k == 13 then return (u8() - 128) / 16
    elseif k == 14 then return ""
    elseif k == 15 then return LONG_STRING
    elseif k == 16 or k == 17 then return pick(SMALL_STRINGS)
    elseif k >= 18 and k <= 21 then return pick(pool)
    elseif k == 22 then return pick(dead)
    elseif k == 23 then return pick(services)
    elseif k == 24 then return makeCallback(target)
    elseif k == 25 then return newFunction(target)
    elseif k == 26 then return pick(constants)
    else
        local rec = pick(classes)
        if not rec then return nil end
        if u8() % 2 == 0 or not rawget(rec.tbl, ".get") then return rec.tbl end
        local ok, t = pcall(function() return rec.tbl.sType end)
        if ok and t ~= nil then names[t] = rec.path .. ".sType" end
        return ok and t or nil
    end
end

local function args(target)
    local list, n = {}, u8() % (MAX_ARGS + 1)
    for i = 1, n do list[i] = value(target) end
    return list, n
end

local function parentOf(v)
    local ok, p = pcall(function() return v:getParent() end)
    return ok and p or nil
end

local ACTIONS = {
    "delete target", "dispose target", "delete/dispose target's parent", "delete/dispose event:getTarget()",
    "delete/dispose first argument", "delete pool object", "dispose pool object", "delete/dispose service",
    "target:removeAllEventListeners()", "collectgarbage()", "remove target from its parent",
    "call a pool object's method",
    -- The second form's.
    "call a freeing function of the target", "call a freeing function of the target's parent",
    "hand the target to the collector", "call the target's class collector on it",
}

-- What a callback does when it runs: a few deletes, disposes and calls on
-- the object it was registered on, its parent, the pool and the services.
local callFreeing, takeOwnership, callCollector

local function act(kind, x, target, first)
    if kind == 0 then kill(target, false)
    elseif kind == 1 then kill(target, true)
    elseif kind == 2 then kill(parentOf(target), x % 2 == 1)
    elseif kind == 3 then
        local ok, t = pcall(function() return first:getTarget() end)
        if ok then kill(t, x % 2 == 1) end
    elseif kind == 4 then kill(first, x % 2 == 1)
    elseif kind == 5 then kill(pool[x % math.max(#pool, 1) + 1], false)
    elseif kind == 6 then kill(pool[x % math.max(#pool, 1) + 1], true)
    elseif kind == 7 then kill(services[x % #services + 1], x % 2 == 1)
    elseif kind == 8 then
        trace("%s:removeAllEventListeners()", show(target))
        pcall(function() target:removeAllEventListeners() end)
    elseif kind == 9 then
        trace("collectgarbage()")
        collectgarbage("collect")
    elseif kind == 10 then
        trace("%s:getParent():removeChild(%s, %s)", show(target), show(target), tostring(x % 2 == 1))
        pcall(function() parentOf(target):removeChild(target, x % 2 == 1) end)
    elseif kind == 11 then
        -- A call without arguments on a pool object, through its own class.
        local v = pool[x % math.max(#pool, 1) + 1]
        local rec = recordOf(v)
        local m = rec and rec.funcs[(x * 7) % math.max(#rec.funcs, 1) + 1]
        if m and not (SPARE_SERVICES and isService[v] and ENDINGS[m[2]]) then
            note(m[1], m[2])
            trace("%s.%s(%s)", m[1].path, m[2], show(v))
            pcall(m[1].tbl[m[2]], v)
        end
    elseif kind == 12 then callFreeing(target, x)
    elseif kind == 13 then callFreeing(parentOf(target), x)
    elseif kind == 14 then takeOwnership(target, x % 2 == 1)
    elseif kind == 15 then callCollector(target, x)
    end
end

makeCallback = function(target)
    local mine = epoch
    local actions, said = {}, {}
    for i = 1, u8() % 4 do
        actions[i] = {u8() % (form == 2 and #ACTIONS or 12), u8()}
        said[i] = ACTIONS[actions[i][1] + 1] .. " (" .. actions[i][2] .. ")"
    end
    local cb
    cb = function(first)
        -- A callback outliving its input does nothing, so each input runs
        -- the same whatever came before it.
        if mine ~= epoch or callbackRuns >= MAX_CALLBACK_RUNS then return end
        callbackRuns = callbackRuns + 1
        trace("-- %s runs (first argument %s) {", show(cb), show(first))
        for _, a in ipairs(actions) do pcall(act, a[1], a[2], target, first) end
        trace("-- }")
    end
    nameOf(cb, "cb")
    trace("-- %s on %s: %s", names[cb], show(target), #said > 0 and table.concat(said, "; ") or "nothing")
    return cb
end

-- --- operations --------------------------------------------------------------------

local function construct()
    local rec = pick(classes)
    local how = rec and pick(rec.ctors)
    if not how then return end
    local list, n = args(nil)
    local ok, a, b
    if how == ".call" then
        note(rec, how)
        trace("%s(%s)", rec.path, showList(list, n))
        ok, a, b = pcall(rec.tbl, unpack(list, 1, n))
    elseif how == "CREATE" then
        note(byName.QXObject, "CREATE")
        trace("QXObject:CREATE(%s.sType)", rec.path)
        ok, a, b = pcall(function() return QXObject:CREATE(rec.tbl.sType) end)
    else
        note(rec, how)
        trace("%s:%s(%s)", rec.path, how, showList(list, n))
        ok, a, b = pcall(rec.tbl[how], rec.tbl, unpack(list, 1, n))
    end
    if ok and (how == "new" or how == "createObj" or how == "CREATE") then owned[#owned + 1] = a end
    keepAll(ok, a, b)
end

-- A function of the object's class (or, now and then, of any class, so that
-- a wrong self is passed too) called with generated arguments.
local function callMethod()
    local v = pick(pool)
    local rec = recordOf(v)
    if not rec then return end
    if u8() % 8 == 0 then rec = pick(classes) end
    local m = pick(rec.funcs)
    if not m or (SPARE_SERVICES and isService[v] and ENDINGS[m[2]]) then return end
    local list, n = args(v)
    note(m[1], m[2])
    trace("%s.%s(%s%s)", m[1].path, m[2], show(v), n > 0 and ", " .. showList(list, n) or "")
    keepAll(pcall(m[1].tbl[m[2]], v, unpack(list, 1, n)))
end

local function callStatic()
    local rec = pick(classes)
    local m = rec and pick(rec.funcs)
    if not m then return end
    local list, n = args(nil)
    note(m[1], m[2])
    if SPARE_SERVICES and ENDINGS[m[2]] and isService[list[1]] then return end
    if u8() % 4 == 0 then
        trace("%s.%s(%s)", m[1].path, m[2], showList(list, n))
        keepAll(pcall(m[1].tbl[m[2]], unpack(list, 1, n)))
    else
        trace("%s.%s(%s%s)", m[1].path, m[2], rec.path, n > 0 and ", " .. showList(list, n) or "")
        keepAll(pcall(m[1].tbl[m[2]], rec.tbl, unpack(list, 1, n)))
    end
end

local function readVariable()
    local v = pick(pool)
    local rec = recordOf(v)
    local m = rec and pick(rec.allGets)
    if not m then return end
    note(m[1], m[2])
    trace("local _ = %s.%s", show(v), m[2])
    keepAll(pcall(function() return v[m[2]] end))
end

local function writeVariable()
    local v = pick(pool)
    local rec = recordOf(v)
    local m = rec and pick(rec.allSets)
    if not m then return end
    local x = value(v)
    trace("%s.%s = %s", show(v), m[2], show(x))
    keepAll(pcall(function() v[m[2]] = x end))
end

local function deleteSome()
    local v = pick(pool)
    local how = u8() % 5
    if how == 0 then kill(v, false)
    elseif how == 1 then kill(v, true)
    elseif how == 2 then kill(parentOf(v), false)
    elseif how == 3 then kill(pick(services), u8() % 2 == 1)
    else kill(pick(dead), false)
    end
end

local function listen()
    local target = u8() % 4 == 0 and pick(services) or pick(pool)
    if type(target) ~= "userdata" then return end
    local eventType = u8() % 3 == 0 and u8() or pick(constants)
    local f = newFunction(target)
    if not f then return end
    trace("%s:addEventListener(%s, %s)", show(target), show(eventType), show(f))
    keepAll(pcall(function() target:addEventListener(eventType, f) end))
end

local function schedule()
    local s = QXScheduler:instance()
    local target = pick(pool)
    local f = newFunction(target)
    if not f or not s then return end
    local delay = pick({0, 1, 16, 17, 100, 1000, -1, 0 / 0, 1 / 0})
    if u8() % 2 == 0 then
        trace("QXScheduler:instance():delayCall(%s, %s, %s)", show(f), show(delay), show(target))
        keepAll(pcall(function() return s:delayCall(f, delay, target) end))
    else
        local count = u8() % 4
        trace("QXScheduler:instance():repeatCall(%s, %s, %d, %s)", show(f), show(delay), count, show(target))
        keepAll(pcall(function() return s:repeatCall(f, delay, count, target) end))
    end
end

local function tween()
    if SKIP.QXTween then return end
    local target = pick(pool)
    local ok, props = pcall(QXTweenProp.new_local, QXTweenProp)
    if not ok then return end
    nameOf(props, "props")
    trace("%s = QXTweenProp:new_local()", show(props))
    for _ = 1, u8() % 3 do
        local name, to, kind = pick(SMALL_STRINGS), value(nil), u8() % 7
        local source = u8() % 4 == 0 and pick(pool) or nil
        trace("%s:push(%s, %s, %d, %s)", show(props), show(name), show(to), kind, show(source))
        pcall(props.push, props, name, to, kind, source)
    end
    local done, step = newFunction(target), newFunction(target)
    local okT, t = pcall(function() return u8() % 2 == 0 and QXTween:fromPool() or QXTween:new() end)
    if not (okT and done and step) then return end
    keep(t)
    local duration = pick({0, 0.01, 0.1, 1, -1, 0 / 0, 1 / 0})
    local update = u8() % 2 == 0 and step or nil
    local extra = pick(pool)
    trace("%s:start(%s, %s, %s, %s, %s, %s)", show(t), show(target), show(props), show(duration), show(done),
        show(update), show(extra))
    keepAll(pcall(function() t:start(target, props, duration, done, update, extra) end))
end

local function load()
    local assets = QXAssets:instance()
    local f = newFunction(pick(pool))
    if not f or not assets then return end
    local url = pick(SMALL_STRINGS)
    local how = u8() % 4
    if how == 0 then
        local priority = u8()
        trace("QXAssets:instance():loadFile(%s, %s, %d)", show(url), show(f), priority)
        keepAll(pcall(function() return assets:loadFile(url, f, priority) end))
    elseif how == 1 then
        local alias, priority = pick(SMALL_STRINGS), u8()
        trace("QXAssets:instance():loadTexture(%s, %s, %s, %d)", show(url), show(alias), show(f), priority)
        keepAll(pcall(function() return assets:loadTexture(url, alias, f, priority) end))
    elseif how == 2 then
        trace("QXAssets:instance():setFailureListener(%s, %s)", show(url), show(f))
        keepAll(pcall(function() return assets:setFailureListener(url, f) end))
    else
        trace("QXAssets:instance():removeLoad(%s, %s)", show(url), show(f))
        keepAll(pcall(function() return assets:removeLoad(url, f) end))
    end
end

local function frames()
    local n = u8() % 4 + 1
    if framesRun + n > MAX_FRAMES then n = MAX_FRAMES - framesRun end
    if n <= 0 then return end
    framesRun = framesRun + n
    local ms = pick({16, 16, 0, 1, 100, 1000})
    trace("frames(%d, %d)", n, ms)
    qxfuzz.frames(n, ms)
end

local function adopt()
    local parent, child, index = pick(pool), pick(pool), u8() % 3 - 1
    trace("%s:addChild(%s, %d)", show(parent), show(child), index)
    keepAll(pcall(function() parent:addChild(child, index) end))
end

local function collect()
    trace("collectgarbage()")
    collectgarbage("collect")
end

-- --- the second form's operations ---------------------------------------------

-- A freeing function of the value's class (or, for a class table, a static
-- one), with generated arguments.
callFreeing = function(v, x)
    local rec = recordOf(v)
    if not rec or #rec.freeing == 0 then return end
    local m = rec.freeing[(x or u8()) % #rec.freeing + 1]
    if SPARE_SERVICES and isService[v] and ENDINGS[m[2]] then return end
    local list, n = args(v)
    note(m[1], m[2])
    trace("%s.%s(%s%s)", m[1].path, m[2], show(v), n > 0 and ", " .. showList(list, n) or "")
    keepAll(pcall(m[1].tbl[m[2]], v, unpack(list, 1, n)))
end

-- The value handed to the collector; the pool (and, now and then, the
-- list of what this input made) lets go of it, so the collector may run.
takeOwnership = function(v, drop)
    if type(v) ~= "userdata" or (SPARE_SERVICES and isService[v]) then return end
    trace("tolua.takeownership(%s)", show(v))
    local ok, taken = pcall(tolua.takeownership, v)
    trace("  -- returns %s", tostring(taken))
    if drop then
        for i = #pool, 1, -1 do if rawequal(pool[i], v) then table.remove(pool, i) end end
        if u8() % 2 == 0 then
            for i = #owned, 1, -1 do if rawequal(owned[i], v) then table.remove(owned, i) end end
        end
        buried(v)
        trace("collectgarbage()")
        collectgarbage("collect")
    end
end

-- A class's collector entry called directly, on a value of its class or of
-- another.
callCollector = function(v, x)
    local rec = recordOf(v)
    if (x or 0) % 4 == 0 or not rec then rec = pick(classes) end
    if not rec or type(rec.collector) ~= "function" or (SPARE_SERVICES and isService[v]) then return end
    if SKIP[".collector"] or SKIP[rec.path .. ".collector"] then return end
    note(rec, ".collector")
    trace("%s[\".collector\"](%s)", rec.path, show(v))
    pcall(rec.collector, v)
end

local function freeSome()
    local how = u8() % 3
    if how == 0 then
        callFreeing(pick(pool))
    elseif how == 1 then
        -- A static freeing function, called on its class table.
        local rec = pick(classes)
        local m = rec and pick(rec.freeing)
        if not m then return end
        local list, n = args(nil)
        note(m[1], m[2])
        trace("%s.%s(%s%s)", m[1].path, m[2], rec.path, n > 0 and ", " .. showList(list, n) or "")
        keepAll(pcall(m[1].tbl[m[2]], rec.tbl, unpack(list, 1, n)))
    else
        callFreeing(parentOf(pick(pool)))
    end
end

local function giveToCollector()
    takeOwnership(pick(pool), u8() % 4 ~= 0)
end

local function collectorEntry()
    callCollector(pick(u8() % 4 == 0 and dead or pool), u8())
end

-- Deep trees: a chain of new containers up to past the display tree's
-- depth limit, a loop of pool objects added into each other, or an XML
-- chain past the document's depth limit.
local function deepTree()
    local how = u8() % 3
    if how == 0 then
        local levels = u16() % 1200 + 1
        local rec = byName.QXSprite
        if not rec then return end
        trace("-- a chain of %d sprites", levels)
        local ok, top = pcall(QXSprite.new, QXSprite)
        if not ok then return end
        owned[#owned + 1] = top
        local current = top
        for _ = 1, levels do
            local okC, child = pcall(QXSprite.new, QXSprite)
            if not okC then break end
            owned[#owned + 1] = child
            pcall(function() current:addChild(child) end)
            current = child
        end
        keep(top)
        keep(current)
        if u8() % 2 == 0 then pcall(function() QXStage:instance():addChild(top) end) end
    elseif how == 1 then
        local chain = {}
        for i = 1, u8() % 6 + 2 do chain[i] = pick(pool) end
        for i = 2, #chain do
            trace("%s:addChild(%s)", show(chain[i - 1]), show(chain[i]))
            pcall(function() chain[i - 1]:addChild(chain[i]) end)
        end
        trace("%s:addChild(%s)", show(chain[#chain]), show(chain[1]))
        pcall(function() chain[#chain]:addChild(chain[1]) end)
    elseif not SKIP["QXXML.insert"] then
        local levels = u16() % 1100 + 1
        trace("-- an XML chain of %d elements", levels)
        local ok, xml = pcall(function() return QXPlatform:instance():createXML() end)
        if not ok or not xml then return end
        owned[#owned + 1] = xml
        pcall(function() xml:init("root") end)
        local current = xml
        for _ = 1, levels do
            local okI, child = pcall(function() return current:insert("node") end)
            if not okI or not child then break end
            current = child
        end
        keep(xml)
        keep(current)
    end
end

local OPS = {
    construct, construct, construct, callMethod, callMethod, callMethod, callMethod, callMethod, callStatic,
    readVariable, writeVariable, deleteSome, listen, schedule, tween, load, frames, adopt, collect,
}
local OPS2 = {unpack(OPS)}
for _, op in ipairs({freeSome, freeSome, giveToCollector, collectorEntry, deepTree}) do OPS2[#OPS2 + 1] = op end

local function refreshServices()
    services, isService = {}, {}
    for _, rec in ipairs(classes) do
        if type(rawget(rec.tbl, "instance")) == "function" then
            local ok, s = pcall(rec.tbl.instance, rec.tbl)
            if ok and type(s) == "userdata" then
                services[#services + 1] = s
                isService[s] = true
                names[s] = rec.path .. ":instance()"
            end
        end
    end
end

-- Every listener an input adds is noted, so that the clean-up takes away
-- exactly those: the other listeners of the services are the engine's own
-- (the input poll on the stage, the application's keys).
local added = {}
local rawAddListener = rawget(QXEventDispatcher, "addEventListener")
rawset(QXEventDispatcher, "addEventListener", function(self, eventType, listener, ...)
    added[#added + 1] = {self, eventType, listener}
    return rawAddListener(self, eventType, listener, ...)
end)

-- What an input leaves behind is taken down, so the next starts alike:
-- the stage's children go, every listener the input added, and what this
-- input made with new.
local function cleanUp()
    trace("-- end of input")
    epoch = epoch + 1
    local stage = QXStage:instance()
    pcall(function() stage:removeChildren(false) end)
    for i = #added, 1, -1 do
        local l = added[i]
        pcall(function() l[1]:removeEventListener(l[2], l[3]) end)
    end
    added = {}
    for i = #owned, 1, -1 do pcall(function() owned[i]:delete() end) end
    pool, dead, owned = {}, {}, {}
    pcall(function() QXScheduler:instance():setSpeed(1) end)
    collectgarbage("collect")
    qxfuzz.frames(1, 16)
end

function qxfuzz_run(input)
    data, pos = input, 1
    form = 1
    if data:byte(1) == FORM2_MARK then
        form, pos = 2, 2
        trace("-- second form")
    end
    local ops = form == 2 and OPS2 or OPS
    callbackRuns, framesRun, nameCount = 0, 0, 0
    names = setmetatable({}, {__mode = "k"})
    refreshServices()
    -- Every input starts with the services at hand, as a game's script does.
    for _, s in ipairs(services) do pool[#pool + 1] = s end
    for _ = 1, MAX_OPS do
        local b = byte()
        if not b then break end
        pcall(ops[b % #ops + 1])
    end
    frames()
    cleanUp()
end
