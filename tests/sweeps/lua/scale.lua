-- Timings against the size of what a member works over, for the doors of
-- the state-scale sweep (state_scale.lua): a holder of n items and one of
-- 4n, both built through the script API (each build timed too: adding n
-- items must cost n times one item), then the member called k times on
-- each, in rounds that alternate which goes first, and the median cost of a
-- call compared. A cost at 4n past `limit` times the cost at n, and past it
-- by more than `floorUs` microseconds, grows faster than the log of what
-- the game has made: log growth from n to 4n is a few tens of percent, a
-- walk of the whole is four times, a walk per item sixteen. A finding is
-- measured once more before it counts, so one busy moment of a loaded
-- machine does not fail a member.
--
-- Each door loads this as its first step (so a reproducer holds all it
-- needs) and keeps the door in V.D:
--
--   V.D = dofile(qxsweep.luaDir .. "/scale.lua").door(sweep, label, options)
--   V.D:states(make, grow, {churn = remove, single = bool})
--   V.D:time("Class.member", function(D, o, s, p) ... end, {kind = ...})
--   V.D:finish()
--
-- make(D) answers a holder; grow(D, o, i) adds item i to it and answers
-- what it added: a table of the grower's arguments by name (and its result
-- as r); churn(D, o, item) takes it away again at once (a holder that has
-- seen n items, holding none). A single holder (a service) is grown from n
-- to 4n between two phases of timings instead (V.D:phase()). In a timed
-- call, p is the place of an item in the middle of the holder (s.items[p])
-- and s:index() a zero-based index there. Kinds: "reads"
-- (the default), "takes" (the call takes an item away: a fresh one is
-- added back after each call, untimed, so the holder keeps its size),
-- "adds" (each call adds one), "walk" (the call walks every item: its cost
-- is compared per item) and "empties" (a walk that empties the holder: it
-- runs once on each, on holders built again for it).
local M = {}
local Door = {}
Door.__index = Door
local State = {}
State.__index = State

local clock = qxsweep.clock
local args = qxsweep.args or {}
local long = args.form == "long"

-- The verdict's figures: a cost four times n's is a walk of the whole; the
-- log of the size grows by some 15-30 % from n to 4n.
M.limit = tonumber(args.limit) or 2.5
M.floorUs = tonumber(args.floor) or 3
-- What a cost per item must add up to over the 4n items to count.
M.floorTotalUs = 1000
M.rounds = tonumber(args.rounds) or 5
-- The size of a door: doubled from nmin while building the holder takes
-- less than `budget` seconds, up to nmax; a door may ask for a fixed n.
M.budget = tonumber(args.budget) or (long and 0.8 or 0.12)
M.nmin = 64
M.nmax = tonumber(args.nmax) or (long and 65536 or 8192)
-- A round of calls should last this long on the holder of n.
M.roundSeconds = long and 0.004 or 0.002

local function median(list)
    local t = {}
    for i, v in ipairs(list) do t[i] = v end
    table.sort(t)
    local n = #t
    if n == 0 then return 0 end
    if n % 2 == 1 then return t[(n + 1) / 2] end
    return (t[n / 2] + t[n / 2 + 1]) / 2
end

-- The sweep's call hook names every API call in the progress file, which
-- would cost more than most calls timed here: each step of a door drops it
-- (sweep.lua sets it again for the next), and the member timed is named
-- once instead, before its calls.
local function quiet()
    debug.sethook()
end

local function mark(...)
    local parts = {...}
    for i = 1, select("#", ...) do parts[i] = tostring(parts[i]) end
    qxsweep.mark(table.concat(parts, " "))
end

function M.door(sweep, label, options)
    options = options or {}
    local D = setmetatable({sweep = sweep, label = label, failures = {}, timed = 0, refused = 0,
                            n = options.n, nmax = options.nmax or M.nmax, budget = options.budget or M.budget,
                            held = {}, serial = 0, needsHolder = options.needsHolder}, Door)
    return D
end

-- One value of a kind for the whole door (an argument that names no item
-- of the holder: one made per call would pile up and time the collector).
function Door:once(key, make)
    self.made = self.made or {}
    if self.made[key] == nil then self.made[key] = make() end
    return self.made[key]
end

-- A fresh name, never used in this door.
function Door:unique(prefix)
    self.serial = self.serial + 1
    return (prefix or "fresh") .. self.serial
end

-- Keeps a value the door made to the end of the door (a listener, a
-- vector), so the collector does not take it while the engine holds it.
function Door:hold(v)
    self.held[#self.held + 1] = v
    return v
end

-- --- holders --------------------------------------------------------------------------

local function newState(D, obj, size)
    return setmetatable({D = D, obj = obj, size = size, items = {}, live = 0, next = 0, cursor = 0, added = 0}, State)
end

-- Grows st by one item; false when the holder refused it.
function State:growOne()
    local D = self.D
    self.next = self.next + 1
    local ok, item = pcall(D.grow, D, self.obj, self.next + (self.offset or 0))
    if not ok then return false, item end
    if D.churn then
        local okC, err = pcall(D.churn, D, self.obj, item)
        if not okC then return false, err end
        -- The calls on a holder that keeps nothing name the last item it saw.
        self.items[0] = item or {}
    else
        self.items[#self.items + 1] = item or {}
        self.live = self.live + 1
    end
    return true
end

-- Grows st to `count` items (or churns that many); answers the seconds it
-- took (or nil and why, when the holder refused an item on the way) and
-- what an item cost near the size reached: the median of the per-item
-- costs of the last four chunks (of `chunk` items, a sixteenth of the way
-- by default), where a cost that grows with the size shows most and one
-- slow moment (a collection) shows least. Holders compared are grown in
-- chunks of one size, with the script's collector held: the 4n items make
-- more garbage than the n, and would pay for a collection of everything
-- the sweep holds where the n did not (a holder's own growth shows in the
-- engine's work, which is timed whole).
function State:growTo(count, chunk)
    local started = clock()
    local from = self.next
    chunk = chunk or math.max(1, math.floor((count - from) / 16))
    local rates = {}
    collectgarbage("collect")
    collectgarbage("stop")
    while self.next < count do
        local t0, before = clock(), self.next
        local last = math.min(count, self.next + chunk)
        while self.next < last do
            local ok, err = self:growOne()
            if not ok then
                collectgarbage("restart")
                return nil, string.format("item %d refused: %s", self.next, tostring(err))
            end
        end
        rates[#rates + 1] = (clock() - t0) / (self.next - before)
    end
    collectgarbage("restart")
    local tail = {}
    for i = math.max(1, #rates - 3), #rates do tail[#tail + 1] = rates[i] end
    return clock() - started, median(tail), rates
end

-- The place of an item in the middle half, a different one each call.
-- The items before `head` were taken from the front.
function State:pick()
    local head = self.head or 1
    local n = #self.items - head + 1
    if n <= 0 then return 0 end
    local span = math.max(1, math.floor(n / 2))
    local p = head + math.floor(n / 4) + (self.cursor % span)
    self.cursor = self.cursor + 1
    return p
end

-- The place of the item a call names: the first the holder keeps, its
-- last, or one in the middle.
function State:at(place)
    if place == "front" then return math.min(self.head or 1, #self.items) end
    if place == "back" then return #self.items end
    return self:pick()
end

-- A zero-based index in the middle of what the holder keeps.
function State:index()
    return math.floor(math.max(self.live, self.next) / 2)
end

-- The zero-based index of the last item the holder keeps.
function State:last()
    return math.max(0, self.live + self.added - 1)
end

-- After a call that took the item at p away: a fresh one in its place
-- (added at the holder's end: one taken from the front leaves the items
-- after it first).
function State:refill(p, place)
    local before = #self.items
    local ok = self:growOne()
    if ok and not self.D.churn and #self.items > before then
        if place == "front" and p == (self.head or 1) then
            self.head = p + 1
        else
            self.items[p] = self.items[#self.items]
            self.items[#self.items] = nil
        end
    end
    self.live = self.live - 1
end

local function drop(D, st)
    if not st or st.dropped then return end
    st.dropped = true
    if D.single then
        -- A service stays: what the door added to it is taken away again.
        if D.takeBack then
            for i = #st.items, 1, -1 do pcall(D.takeBack, D, st.obj, st.items[i]) end
        end
    elseif D.dispose then
        pcall(D.dispose, D, st.obj)
    else
        pcall(function() st.obj:delete() end)
    end
    st.items = {}
end

-- The sizes and the two holders (or the one, grown between phases). The
-- size is found by doubling a probe holder's items until its build takes
-- the budget; the probe then goes.
function Door:states(make, grow, options)
    quiet()
    options = options or {}
    self.make, self.grow, self.churn = make, grow, options.churn
    self.single, self.takeBack, self.dispose = options.single, options.takeBack, options.dispose
    if options.nmax then self.nmax = math.min(self.nmax, options.nmax) end
    -- A churned holder keeps nothing: what it has seen must grow further
    -- before a cost per item it leaves behind shows past the noise.
    if self.churn then self.budget = self.budget * 4 end
    local n = self.n
    -- The probe grown to n, kept as the holder of n (its last items were
    -- added as the holder's would be), and what its last items cost.
    local kept, keptTail
    if not n then
        local ok, probeObj = pcall(make, self)
        if not ok or probeObj == nil then return self:noState("no holder: " .. tostring(probeObj)) end
        local probe = newState(self, probeObj, 0)
        n = M.nmin
        local started = clock()
        local tail
        while true do
            local t, why
            t, why = probe:growTo(n)
            if not t then
                drop(self, probe)
                return self:noState(why)
            end
            tail = why
            if clock() - started >= self.budget or n >= self.nmax then break end
            n = n * 2
        end
        -- Past the budget at n: the door's size is the size before it.
        if clock() - started >= self.budget * 1.5 and n > M.nmin then n = n / 2 end
        self.probed = probe.next
        if probe.next == n and not self.single then
            kept, keptTail = probe, tail
            probe.size = n
        else
            drop(self, probe)
        end
    end
    self.n = n
    local member = self.churn and "cycles of adding and removing" or "building"
    for attempt = 1, 2 do
        local ta, tailA
        if kept and attempt == 1 then
            self.a, tailA = kept, keptTail
        else
            local okA, a = pcall(make, self)
            if not okA or a == nil then return self:noState("no holder: " .. tostring(a)) end
            self.a = newState(self, a, n)
            -- A service keeps what the probe gave it: its items are new ones.
            if self.single then self.a.offset = self.probed end
            ta, tailA = self.a:growTo(n)
            if not ta then return self:noState(tailA) end
        end
        if self.single then
            self.buildA = tailA
            self.phaseName = "n"
            return
        end
        local okB, b = pcall(make, self)
        if not okB or b == nil then return self:noState("no second holder: " .. tostring(b)) end
        self.b = newState(self, b, 4 * n)
        local tb, tailB, ratesB = self.b:growTo(4 * n, math.max(1, math.floor(n / 16)))
        if not tb then return self:noState("at 4n: " .. tailB) end
        if self.churn and #ratesB >= 32 then
            -- A churned holder keeps nothing, so the 4n holder passes through
            -- n on its way: its cycles near n against its last, in one run,
            -- where the two holders' cycles would meet the heap the doors
            -- before left in different states.
            tailA = median({ratesB[13], ratesB[14], ratesB[15], ratesB[16]})
        end
        -- The items added last to each: one at n against one at 4n.
        local over, ratio = self:verdict(member .. (attempt > 1 and " (again)" or ""), tailA, tailB, "item")
        if not over then return end
        if attempt == 2 then return self:fail(member, tailA, tailB, ratio, "item") end
        -- Built once more before it counts.
        drop(self, self.a)
        drop(self, self.b)
    end
end

-- A single holder, timed at n: now grown to 4n.
function Door:phase()
    quiet()
    if self.skipped or not self.single or self.b then return end
    local st = self.a
    local t, tail = st:growTo(4 * self.n, math.max(1, math.floor(self.n / 16)))
    if not t then return self:noState("at 4n: " .. tail) end
    st.size = 4 * self.n
    self.b = st
    self.phaseName = "4n"
    -- The items added last up to 4n cost what those up to n did.
    local member = self.churn and "cycles of adding and removing" or "building"
    local over, ratio = self:verdict(member, self.buildA, tail, "item")
    if over then self:fail(member, self.buildA, tail, ratio, "item") end
end

function Door:noState(why)
    self.skipped = why
    mark("scale-skip", self.label, (tostring(why):gsub("\n", " ")))
    -- A holder its door made ready (its files loaded) that is still not
    -- there times nothing: a fault, not a pass.
    if self.needsHolder then self.sweep.fault("no holder to time: " .. tostring(why)) end
end

-- --- timings ------------------------------------------------------------------------------

-- k calls on st; answers their seconds (the calls alone), or nil and the
-- error of a refused first call.
local function run(D, st, call, k, kind, place)
    local spent = 0
    for _ = 1, k do
        local p = st:at(place)
        local t0 = clock()
        local ok, err = pcall(call, D, st.obj, st, p)
        spent = spent + (clock() - t0)
        if not ok then return nil, err end
        if kind == "takes" then st:refill(p, place) elseif kind == "adds" then st.added = st.added + 1 end
    end
    return spent
end

-- How many calls a round makes: enough to last a round on the holder of
-- n, as few as the holder can give when each call takes an item or adds
-- one (the holders stay within an eighth of their size).
local function callsPerRound(D, st, call, kind, rounds, place)
    local most = (kind == "takes" or kind == "adds") and math.max(2, math.floor(D.n / (8 * rounds))) or 2000
    local k = 2
    local spent, err = run(D, st, call, k, kind, place)
    if not spent then return nil, err end
    while spent < M.roundSeconds / 4 and k < most do
        k = math.min(most, k * 4)
        spent, err = run(D, st, call, k, kind, place)
        if not spent then return nil, err end
    end
    return k
end

local function roundsOn(D, first, second, call, kind, k, rounds, place)
    local a, b = {}, {}
    for r = 1, rounds do
        local order = r % 2 == 1 and {first, second} or {second, first}
        for _, st in ipairs(order) do
            if st then
                local spent, err = run(D, st, call, k, kind, place)
                if not spent then return nil, nil, err end
                local list = st == first and a or b
                list[#list + 1] = spent / k
            end
        end
    end
    return a, b
end

-- The cost of a call at n and at 4n compared: log growth passes, a walk
-- of the whole fails. A cost per item (a build, a walk) is held to the
-- floor over all 4n items, since one item's is below any clock's grain.
function Door:verdict(member, a, b, per)
    self.timed = self.timed + 1
    local ratio = a > 0 and b / a or (b > 0 and math.huge or 1)
    local over
    if per and per ~= "call" and per ~= "frame" then
        over = ratio > M.limit and (b - a) * 1e6 * 4 * (self.n or 1) > M.floorTotalUs
    else
        over = ratio > M.limit and (b - a) * 1e6 > M.floorUs
    end
    mark("scaled", self.label, member, "n=" .. self.n, string.format("a=%.2fus b=%.2fus ratio=%.2f per=%s%s", a * 1e6,
                                                                     b * 1e6, ratio, per or "call",
                                                                     over and " OVER" or ""))
    return over, ratio
end

function Door:fail(member, a, b, ratio, per)
    -- A member whose growth is known (the file of known faults names
    -- "<door id>:<member>", or a family with *) is reported, not failed,
    -- in every form and with the frame after it ("Class.member(index@front)
    -- with the frame after" is Class.member's).
    local id = self.label .. ":" .. member
    local base = member:match("^[%w_.]+")
    if self.sweep.skipped(id) or (base and self.sweep.skipped(self.label .. ":" .. base)) then
        mark("scale-known", id)
        return
    end
    self.failures[#self.failures + 1] = {
        member = member,
        text = string.format("%s: %.2f us a %s at n = %d, %.2f us at 4n (%.1fx)", member, a * 1e6, per or "call",
                             self.n, b * 1e6, ratio),
    }
end

-- Times `call` on both holders (in a single holder's phase, on the one).
function Door:time(member, call, options)
    quiet()
    if self.skipped then return end
    self.sweep.noteReached(member)
    qxsweep.mark("call " .. member)
    options = options or {}
    local kind = options.kind or "reads"
    if kind == "empties" then return self:empties(member, call) end
    local rounds = M.rounds
    local place = options.place
    local st = self.single and (self.phaseName == "4n" and self.b or self.a) or self.a
    local k, err = callsPerRound(self, st, call, kind, rounds, place)
    if not k then
        self.refused = self.refused + 1
        mark("scale-refused", self.label, member, (tostring(err):gsub("\n", " ")))
        return
    end
    -- A walk of every item, and a change at the front of a sequence (what
    -- follows the place moves), are compared per item.
    local perItem = kind == "walk" or options.shift
    local per = perItem and "item" or "call"
    local function scaled(list, size)
        local m = median(list)
        return perItem and m / size or m
    end
    if self.single then
        -- Each phase keeps its own figures; the second compares.
        self.phaseCost = self.phaseCost or {}
        local a = roundsOn(self, st, nil, call, kind, k, rounds, place)
        if not a then return end
        if self.phaseName == "n" then
            -- Noise only ever adds: of two measures at n the larger stands,
            -- as of two at 4n the smaller does.
            local again = roundsOn(self, st, nil, call, kind, k, rounds, place)
            self.phaseCost[member] = math.max(scaled(a, self.n), again and scaled(again, self.n) or 0)
            return
        end
        local before = self.phaseCost[member]
        if not before then return end
        local now = scaled(a, 4 * self.n)
        local over, ratio = self:verdict(member, before, now, per)
        if over then
            -- The cost at n cannot be measured again; the one at 4n is,
            -- with more rounds, before it counts.
            a = roundsOn(self, st, nil, call, kind, k, rounds * 2 + 1, place)
            if not a then return end
            now = math.min(now, scaled(a, 4 * self.n))
            over, ratio = self:verdict(member .. " (again)", before, now, per)
            if over then self:fail(member, before, now, ratio, per) end
        end
        return
    end
    local a, b = roundsOn(self, self.a, self.b, call, kind, k, rounds, place)
    if not a then return end
    local costA, costB = scaled(a, self.n), scaled(b, 4 * self.n)
    local over, ratio = self:verdict(member, costA, costB, per)
    if over then
        -- Once more, with more rounds, before it counts.
        a, b = roundsOn(self, self.a, self.b, call, kind, k, rounds * 2 + 1, place)
        if not a then return end
        costA, costB = scaled(a, self.n), scaled(b, 4 * self.n)
        over, ratio = self:verdict(member .. " (again)", costA, costB, per)
        if over then self:fail(member, costA, costB, ratio, per) end
    end
end

-- A member that empties its holder: once on each holder, per item, on
-- holders built again for it when a member before emptied them.
function Door:empties(member, call)
    if self.single then return end
    local function fresh(st, size)
        if st and not st.spent then return st end
        drop(self, st)
        local okM, obj = pcall(self.make, self)
        if not okM or obj == nil then return nil end
        local built = newState(self, obj, size)
        if not built:growTo(size) then return nil end
        return built
    end
    local costs = {}
    for attempt = 1, 2 do
        self.a, self.b = fresh(self.a, self.n), fresh(self.b, 4 * self.n)
        if not self.a or not self.b then return self:noState("cannot build again for " .. member) end
        local times = {}
        for _, st in ipairs({self.a, self.b}) do
            local t0 = clock()
            local ok, err = pcall(call, self, st.obj, st, 1)
            times[#times + 1] = clock() - t0
            st.spent = true
            if not ok then
                self.refused = self.refused + 1
                mark("scale-refused", self.label, member, (tostring(err):gsub("\n", " ")))
                return
            end
        end
        costs = {times[1] / self.n, times[2] / (4 * self.n)}
        local over, ratio = self:verdict(member .. (attempt > 1 and " (again)" or ""), costs[1], costs[2], "item")
        if not over then return end
        if attempt == 2 then self:fail(member, costs[1], costs[2], ratio, "item") end
    end
end

-- --- texts of n ---------------------------------------------------------------------------

-- Two holders of a text, of n units and of 4n (text(n) answers it), each
-- made on the UI layer by make(D, y) and given its text by set(D, o,
-- text), which is timed (per byte). The size is doubled while a set takes
-- less than the budget. Then members are timed as on any holder (s:index()
-- is the middle of the text), and input as the door's frames bring it:
-- show() puts one holder alone on the stage with the caret at its text's
-- end, tic() and toc() time the frame an input is handled in, against the
-- idle frames of the same holder.
function Door:texts(make, set, text)
    quiet()
    self.textMake, self.textSet = make, set
    local n = self.n
    if not n then
        local okP, probe = pcall(make, self, 20)
        if not okP or probe == nil then return self:noState("no holder: " .. tostring(probe)) end
        n = 64
        while true do
            local t0 = clock()
            local ok, err = pcall(set, self, probe, text(n))
            if not ok then
                pcall(function() probe:delete() end)
                return self:noState("the text was refused: " .. tostring(err))
            end
            if clock() - t0 >= self.budget / 4 or n >= self.nmax then break end
            n = n * 2
        end
        pcall(function() probe:delete() end)
    end
    self.n = n
    local function build(size, y)
        local okM, o = pcall(make, self, y)
        if not okM or o == nil then return nil, 0, tostring(o) end
        local content = text(size)
        local t0 = clock()
        local ok, err = pcall(set, self, o, content)
        local t = clock() - t0
        if not ok then return nil, 0, tostring(err) end
        local st = newState(self, o, size)
        st.live, st.bytes = #content, #content
        return st, t
    end
    local ta, tb, why
    self.a, ta, why = build(n, 20)
    if not self.a then return self:noState(why) end
    self.b, tb, why = build(4 * n, 300)
    if not self.b then return self:noState(why) end
    local over, ratio = self:verdict("setting the text", ta / self.a.bytes, tb / self.b.bytes, "byte")
    if over then
        -- Set once more, on the same holders, before it counts.
        local function again(st, size)
            local content = text(size)
            local t0 = clock()
            pcall(set, self, st.obj, content)
            return (clock() - t0) / #content
        end
        local a2, b2 = again(self.a, n), again(self.b, 4 * n)
        over, ratio = self:verdict("setting the text (again)", a2, b2, "byte")
        if over then self:fail("setting the text", a2, b2, ratio, "byte") end
    end
    self.frameCosts = {}
end

-- One holder alone on the stage, holding the input, its caret at the end
-- of its text and the pointer over its last line.
function Door:show(which)
    quiet()
    if self.skipped then return end
    local st, other = self[which], which == "a" and self.b or self.a
    pcall(function() other.obj:setVisible(false) end)
    pcall(function() st.obj:setVisible(true) end)
    self:caretEnd(which)
end

function Door:caretEnd(which)
    quiet()
    if self.skipped then return end
    local o = self[which].obj
    pcall(function() o:setTextInput(#o:getTitleText()) end)
end

-- The pointer at a fraction of the holder's width, on its first line (on
-- its last but one when low).
function Door:pointAt(which, fraction, low)
    quiet()
    if self.skipped then return end
    local o = self[which].obj
    local ok, x, y = pcall(function() return o:getPositionX(), o:getPositionY() end)
    if not ok then return end
    local w, h = 300, 120
    pcall(function() w, h = o:getWidth(), o:getHeight() end)
    qxsweep.pointer(math.floor(x + w * fraction), math.floor(low and y + math.max(8, h - 30) or y + 8))
end

function Door:tic()
    quiet()
    self.ticAt = clock()
end

function Door:toc(op, which, walks)
    quiet()
    if walks then
        self.frameWalks = self.frameWalks or {}
        self.frameWalks[op] = true
    end
    if self.skipped or not self.ticAt then return end
    local costs = self.frameCosts[op] or {a = {}, b = {}}
    self.frameCosts[op] = costs
    local list = costs[which]
    list[#list + 1] = clock() - self.ticAt
    self.ticAt = nil
end

-- Each input's frame against the idle frames of its holder: what the input
-- cost at n and at 4n. A frame is noisier than a call: its floor is a
-- millisecond.
function Door:frameVerdicts()
    quiet()
    if self.skipped then return end
    local idle = self.frameCosts.idle
    if not idle then return end
    -- The least of each: a frame's noise only ever adds to it.
    local least = function(list)
        local m = math.huge
        for _, v in ipairs(list) do m = math.min(m, v) end
        return m
    end
    local idleA, idleB = least(idle.a), least(idle.b)
    local ops = {}
    for op in pairs(self.frameCosts) do ops[#ops + 1] = op end
    table.sort(ops)
    local floor = M.floorUs
    M.floorUs = math.max(floor, 2000)
    for _, op in ipairs(ops) do
        local c = self.frameCosts[op]
        local a, b = least(c.a), least(c.b)
        if op ~= "idle" then a, b = math.max(0, a - idleA), math.max(0, b - idleB) end
        local label = op == "idle" and "a frame drawn" or op
        -- An input that selects what it lands on (a double click, a word or
        -- a line) reads what it selects: its cost is compared per byte.
        local per = "frame"
        if self.frameWalks and self.frameWalks[op] then
            a, b, per = a / self.a.bytes, b / self.b.bytes, "byte"
        end
        local over, ratio = self:verdict(label, a, b, per)
        if over then self:fail(label, a, b, ratio, per) end
    end
    M.floorUs = floor
end

-- --- files of n entries ------------------------------------------------------------------

-- A file of n entries read by a member: write(D, n) makes the file (its
-- name, or what the member reads, answered), load(D, what) reads it. The
-- size is doubled while a read takes less than the budget; then reads of
-- n and of 4n entries alternate and their cost per entry is compared.
function Door:loads(member, write, load)
    quiet()
    self.sweep.noteReached(member)
    qxsweep.mark("call " .. member)
    local function timed(n)
        local okW, what = pcall(write, self, n)
        if not okW then return nil, what end
        local t0 = clock()
        local ok, err = pcall(load, self, what)
        local t = clock() - t0
        if not ok then return nil, err end
        return t
    end
    local n = self.n or M.nmin
    if not self.n then
        while true do
            local t, err = timed(n)
            if not t then
                self.refused = self.refused + 1
                return mark("scale-refused", self.label, member, (tostring(err):gsub("\n", " ")))
            end
            if t >= self.budget or n >= self.nmax then break end
            n = n * 2
        end
    end
    self.n = n
    for attempt = 1, 2 do
        local a, b = {}, {}
        for r = 1, (attempt == 1 and 3 or 5) do
            for _, size in ipairs(r % 2 == 1 and {n, 4 * n} or {4 * n, n}) do
                local t, err = timed(size)
                if not t then
                    self.refused = self.refused + 1
                    return mark("scale-refused", self.label, member, (tostring(err):gsub("\n", " ")))
                end
                local list = size == n and a or b
                list[#list + 1] = t / size
            end
        end
        local costA, costB = median(a), median(b)
        local over, ratio = self:verdict(member .. (attempt > 1 and " (again)" or ""), costA, costB, "entry")
        if not over then return end
        if attempt == 2 then self:fail(member, costA, costB, ratio, "entry") end
    end
end

-- --- the turn after a call ----------------------------------------------------------------

-- Some members only queue work and pay for it in the next frame (a layout,
-- a draw, a scheduler's tick, an update). Each such member is timed with
-- that frame: one call, then the frame, on each holder in turn, against
-- the holder's frames with no call before them (idle). A holder that is a
-- display object is put on the UI layer for it, alone (the other one
-- hidden). The whole is one wait step of the door (`{wait =
-- "V.D:turnNext()"}`): each time the host asks, the frame that ran since
-- the last is timed and the next call made, until every member was timed
-- in `M.turnRounds` rounds on each holder (and those found over once more,
-- in as many again). A frame's noise is milliseconds: the least of each
-- member's turns counts, less the least idle frame of its holder, and the
-- floor is `M.turnFloorUs`.
M.turnRounds = tonumber(args.turnRounds) or (long and 5 or 3)
M.turnFloorUs = 1500

-- Plans the turns of `members` ({label, call, options}) on the holder of
-- this phase (a single holder's phase at n, then at 4n) or on both.
function Door:turns(members)
    quiet()
    if self.skipped then return end
    local holders = {}
    if self.single then
        holders[1] = self.phaseName == "4n" and "b" or "a"
    else
        holders = {"a", "b"}
    end
    self.turnMembers = self.turnMembers or {}
    for _, m in ipairs(members) do
        if not self.turnMembers[m[1]] then
            self.turnMembers[m[1]] = m
            self.turnMembers[#self.turnMembers + 1] = m
        end
    end
    self.turnCosts = self.turnCosts or {}
    -- On the stage: a display holder, alone (a service stays where it is).
    for _, which in ipairs(holders) do
        local st = self[which]
        if st and st.onStage == nil and not self.single then
            st.onStage = false
            if self.sweep.api.isA(self.sweep.api.classOf(st.obj) or "", "QXDisplayObject") then
                st.onStage = pcall(function() QXLayer:uiLayer():addChild(st.obj) end)
            end
        end
    end
    -- The building's turn: a sixteenth of n added at once, then the frame.
    self.turnChunk = math.max(1, math.floor(self.n / 16))
    self.turnPlan = self:turnRoundsOf(holders, members, M.turnRounds, not self.churn)
    self.turnHolders = holders
    self.turnAgain = false
    self.turnOver = {}
end

-- The rounds of turns: on each holder, a frame to settle in, an idle
-- frame, a chunk of items added (with grows: the building's turn) and
-- each member's call, each with the frame after it.
function Door:turnRoundsOf(holders, members, rounds, grows)
    local plan = {}
    for r = 1, rounds do
        local order = holders
        if #holders == 2 and r % 2 == 0 then order = {holders[2], holders[1]} end
        for _, which in ipairs(order) do
            plan[#plan + 1] = {show = which}
            plan[#plan + 1] = {which = which}
            if grows then plan[#plan + 1] = {which = which, grow = true} end
            for _, m in ipairs(members) do plan[#plan + 1] = {which = which, m = m} end
        end
    end
    return plan
end

function Door:showOnly(which)
    for _, other in ipairs({"a", "b"}) do
        local st = self[other]
        if st and st.onStage then
            local visible = other == which
            pcall(function() st.obj:setVisible(visible) end)
        end
    end
end

-- The wait step's condition: times the frame that ran since the last
-- call, makes the next one; true when every turn was timed (or the
-- timing itself failed: the wait must end either way).
function Door:turnNext()
    quiet()
    local ok, done = pcall(self.turnStep, self)
    if not ok then
        mark("scale-refused", self.label, "turns", (tostring(done):gsub("\n", " ")))
        self.turnPlan = nil
        return true
    end
    return done
end

function Door:turnStep()
    if self.skipped or not self.turnPlan then return true end
    local pending = self.turnPending
    if pending then
        local spent = clock() - pending.started
        self.turnPending = nil
        local label = pending.m and pending.m[1] or pending.label or "idle"
        local costs = self.turnCosts[label] or {a = {}, b = {}}
        self.turnCosts[label] = costs
        local list = costs[pending.which]
        list[#list + 1] = spent
        if pending.m then
            local kind = pending.m[3] and pending.m[3].kind
            local st = self[pending.which]
            if kind == "takes" then st:refill(pending.p, pending.m[3].place)
            elseif kind == "adds" then st.added = st.added + 1 end
        end
    end
    local step = table.remove(self.turnPlan, 1)
    if not step then
        -- Every turn timed: the verdicts, or the members over timed again.
        if self.single and self.phaseName ~= "4n" then return true end
        local over = self:turnVerdicts(self.turnAgain)
        if #over == 0 or self.turnAgain then return true end
        self.turnAgain = true
        local members, grows = {}, false
        self.turnOver = {}
        for _, m in ipairs(over) do
            self.turnOver[m] = true
            if m == "building" then grows = true elseif m ~= "idle" then members[#members + 1] = m end
        end
        -- A single holder is at 4n now: its turns there are timed again.
        self.turnPlan = self:turnRoundsOf(self.single and {"b"} or self.turnHolders, members, M.turnRounds + 1, grows)
        return false
    end
    if step.show then
        self:showOnly(step.show)
        -- A frame to settle in before anything is timed.
        return false
    end
    local st = self[step.which]
    if not st then return false end
    if step.grow then
        local started = clock()
        for _ = 1, self.turnChunk do
            if not st:growOne() then return false end
        end
        self.turnPending = {which = step.which, label = "building", started = started}
    elseif step.m then
        local m = step.m
        local options = m[3] or {}
        local p = st:at(options.place)
        qxsweep.mark("call " .. m[1])
        local started = clock()
        local ok = pcall(m[2], self, st.obj, st, p)
        if not ok then
            -- Refused: the call is not timed with a frame.
            return false
        end
        self.turnPending = {which = step.which, m = m, p = p, started = started}
    else
        self.turnPending = {which = step.which, started = clock()}
    end
    return false
end

-- Each member's turn against its holder's idle frame, at n and at 4n:
-- answers the members found over (the idle frames among them as "idle").
-- The idle frames are compared too, per item: a frame that walks its
-- holder more than once an item costs every frame more, whatever the game
-- calls. Timed again, the rounds add to those before: a frame's noise only
-- ever adds, so the least of all of them counts.
function Door:turnVerdicts(again)
    local least = function(list)
        local m = math.huge
        for _, v in ipairs(list or {}) do m = math.min(m, v) end
        return m
    end
    local idle = self.turnCosts.idle
    if not idle or #idle.a == 0 or #idle.b == 0 then return {} end
    local idleA, idleB = least(idle.a), least(idle.b)
    local over = {}
    local suffix = again and " (again)" or ""
    local floor = M.floorUs
    M.floorUs = M.turnFloorUs
    -- Per item: a frame draws what is shown and advances every animatable
    -- (a scheduler's waiting calls among them), as their rules have it.
    local a, b, per = idleA / self.n, idleB / (4 * self.n), "item"
    if not again or self.turnOver.idle then
        local isOver, ratio = self:verdict("a frame after" .. suffix, a, b, per)
        if isOver then
            if again then self:fail("a frame after", a, b, ratio, per) else over[#over + 1] = "idle" end
        end
    end
    local built = self.turnCosts.building
    if built and #built.a > 0 and #built.b > 0 and (not again or self.turnOver.building) then
        -- The chunk of one size added to each, with its frame.
        a, b = math.max(0, least(built.a) - idleA), math.max(0, least(built.b) - idleB)
        local isOver, ratio = self:verdict("building with the frame after" .. suffix, a, b, "frame")
        if isOver then
            if again then
                self:fail("building with the frame after", a, b, ratio, "frame")
            else
                over[#over + 1] = "building"
            end
        end
    end
    for _, m in ipairs(self.turnMembers or {}) do
        local c = self.turnCosts[m[1]]
        -- Timed again: those found over the first time alone.
        if c and #c.a > 0 and #c.b > 0 and (not again or self.turnOver[m]) then
            a, b = math.max(0, least(c.a) - idleA), math.max(0, least(c.b) - idleB)
            -- A frame that walks the holder by its rule: per item.
            local per = "call"
            if m[3] and m[3].perItem then a, b, per = a / self.n, b / (4 * self.n), "item" end
            local label = m[1] .. " with the frame after"
            local isOver, ratio = self:verdict(label .. suffix, a, b, per)
            if isOver then
                if again then self:fail(label, a, b, ratio, per) else over[#over + 1] = m end
            end
        end
    end
    M.floorUs = floor
    return over
end

-- The holders go; the door fails with every member found growing.
function Door:finish()
    quiet()
    drop(self, self.a)
    if self.b ~= self.a then drop(self, self.b) end
    self.a, self.b = nil, nil
    self.held = {}
    mark("scale-door", self.label, "n=" .. tostring(self.n), "timed=" .. self.timed, "refused=" .. self.refused,
         "failed=" .. #self.failures, self.skipped and ("skipped: " .. self.skipped) or "")
    if #self.failures > 0 then
        local members = {}
        for _, f in ipairs(self.failures) do
            members[#members + 1] = f.member
            io.stderr:write(f.text, "\n")
        end
        self.sweep.fault("cost grows with the state: " .. table.concat(members, ", "))
    end
end

return M
