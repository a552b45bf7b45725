-- The state-scale sweep. A game grows things over a session: the children
-- under a container, the listeners of a dispatcher, the animations a set
-- has seen, the keys of a config, the lines of a text, the loads queued,
-- the calls a scheduler holds. Every member that adds, takes away, finds,
-- sets or walks over such a thing must cost the same however many the
-- game has made (a log of it at most). Each door builds a holder of n items
-- and one of 4n through the API (scale.lua times both builds and the
-- member on both; the verdict is its own).
--
-- Nothing is listed by hand but how to make what the API cannot make
-- alone (a holder out of a factory, a file of n entries): from the API
-- records, a class is a holder when it has a member that adds (its
-- growers: add*, push, insert*, append*, write*, load*, delayCall, ...) and
-- a member that counts what it holds or names what the grower added (the
-- same parameter name, an object of the added class, a name or an index).
-- The grower's arguments are made per item (names "k1", "k2", ..., fresh
-- objects of the parameter's class, each named when it can be); the timed
-- member's arguments name an item of the middle of the holder where its
-- parameters match the grower's, a middle index where they count, and
-- usual values elsewhere. A holder whose grower has a remover is also
-- churned: n items added and taken away again, then timed (what a holder
-- has seen must not cost either).
--
-- Besides the holders: texts of n lines and a word of n double-byte
-- characters in every class with a text (set through its text setters,
-- then typed into, clicked and double-clicked on, in each of its modes),
-- and files of n entries read by the members that load them (configs, XML).
--
-- Short form: a door per class that declares a grower or a member related
-- to one, timing its own members (and the grower's family on the class
-- that declares it), a churned holder per grower with a remover, the text
-- doors of each text class in its default and code modes, the file doors.
-- Long form: a door per class and member, with the grower the member names;
-- churned holders for every grower; every text mode.
local sweep = dofile(qxsweep.luaDir .. "/sweep.lua")
local api = sweep.api
local long = sweep.long

-- --- names ------------------------------------------------------------------------------

local function matchesAny(name, patterns)
    for _, pattern in ipairs(patterns) do
        if name:find(pattern) then return true end
    end
    return false
end

local GROW = {"^add%u", "^push$", "^insert", "^append", "^write%u", "^write$", "^delayCall$", "^repeatCall$",
              "^playSound$", "^load%u"}
local NOT_GROW = {"^writeToFile$", "^writeByteArray$", "^loadConfig$"}
-- What a door times, by name: what adds, takes away, finds, sets, counts or
-- walks.
local TIMED = {"^add", "^remove", "^insert", "^push", "^append", "^set", "^get", "^find", "^has", "^contain", "^clear",
               "^del", "^erase", "^pop$", "^front$", "^back$", "^num%u", "^size$", "Count$", "Cnt$", "^switch",
               "^change", "^sort", "^element$", "^read", "^write", "^update", "^check", "^save", "^clone$", "^index",
               "^bytesAvailable$", "^load", "^is%u", "^text$", "^next", "^delayCall$", "^repeatCall$", "^playSound$",
               "^destroySound$"}
-- What a door never calls on its holder: its own end and making, what
-- waits on a peer or a person, what makes the holder anew (a file, a
-- texture, a layout set again empties or replaces what it holds), and
-- what opens a browser or ends the process (sweep.lua's never list).
local NEVER = {["delete"] = true, ["new"] = true, ["new_local"] = true, ["createObj"] = true, ["instance"] = true,
               ["getType"] = true, ["dispose"] = true, ["release"] = true, ["retain"] = true, ["connect"] = true,
               ["close"] = true, ["lockCursor"] = true, ["showCursor"] = true, ["setFullScreen"] = true,
               ["setSize"] = true, ["setPosition"] = true, ["setVisible"] = true}
local REMAKES = {"^init", "^set%a*Url$", "^setLayout$", "^setStory$", "^setEffect$", "^setSceneFile$", "^changeScene$",
                 "^setMesh$", "^setAnimSet$", "^setAvatarTxt$", "^create", "^setTexture", "^setStateSkin$",
                 "^setBackground$", "^setFrameUrls$", "^setEffectSystem$", "^setEntity$", "^releaseTerrain$",
                 "^setParticleFile$", "^resetEmitter$", "^setTexName$", "^setEntityFile$", "^saveConfig$",
                 "^saveMap$", "^saveSceneFile$", "^saveMeshTxt$", "^saveByteArray$", "^setClipboard$",
                 "^getClipboard$", "^cleanCache$", "^foreachDir$", "^setCursor$", "^setTitle$", "^setTarget",
                 "^setLoaderCount$", "^setSpeed$", "^pushResource$", "^removeResource$", "^setShieldKey$",
                 "^setFrameSleep$", "^showStatus$", "^setInputPosition$", "^setScene$", "^setScrolls?$"}
-- Members that take the holder itself away (from its parent): timed in
-- their usual form only, where the holder has no parent and they do
-- nothing, never with the frame after them (the holder is on the stage
-- then) nor with their optional arguments (a dispose of the holder).
local SELF = {"^removeFromParent$"}
-- Members that empty their holder, and members that walk every item
-- (compared per item): a walk of the whole is what they are.
local EMPTIES = {"^clear", "^remove%a*All", "^removeChildren$", "^removeEventListeners$"}
local TAKES = {"^remove", "^del%u", "^erase$", "^pop$", "^destroySound$"}
local ADDS = {"^add%u", "^insert", "^push$", "^append", "^write", "^delayCall$", "^repeatCall$", "^playSound$",
              "^load%u"}
-- Members that change what the holder has or how it shows it: their turn
-- (the frame after the call) is timed in the short form.
local CHANGES = {"^set", "^switch", "^change", "^move", "^swap", "^show", "^hide", "^select", "^expand", "^collapse",
                 "^scroll", "^play", "^stop", "^pause", "^resume", "^start", "^enable", "^disable", "^sort"}
local WALKS = {"List$", "^get%a*Text$", "^getItems$", "^getItemKeys$", "^save", "^writeByteArray$", "^clone$", "^update", "^check",
               "^sort", "^dump", "^gen", "^refresh", "^getTargetEx$"}
local COUNTS = {"^num%u", "^size$", "Count$", "Cnt$", "Size$", "^getLength$"}
-- Parameters that name an item, count places, or say when.
local NAMEISH = {"name", "key", "section", "url", "alias", "path", "file", "label", "id$", "^text$"}
local INDEXISH = {"^index$", "^at$", "^i$", "^n$", "^from$", "^to$", "^position$", "^pos$", "^first$", "^caretIndex$",
                  "^start$", "^end$", "^offset$", "^lineIndex$", "^frame$"}

local function nameLike(p)
    return p.type == "string" and matchesAny(p.name:lower(), NAMEISH)
end

local function indexLike(p)
    return (p.type == "integer" or p.type == "number") and matchesAny(p.name, INDEXISH)
end

local function isNumber(t)
    return t == "integer" or t == "number"
end

local function required(overload)
    local list = {}
    for _, p in ipairs(overload.params) do
        if p.optional then break end
        list[#list + 1] = p
    end
    return list
end

-- --- what the API cannot make alone ------------------------------------------------------------

-- Holders made by a factory (and what a holder needs before it holds).
local HOLDERS = {
    QXXML = "local x = QXPlatform:instance():createXML(); x:init('root'); return x",
    QXConfigFile = "return QXPlatform:instance():loadConfig('')",
    QXScene = "local s = QXScene:new(); s:initWithEmpty(2, 2, 8, 32, 32, 1); return s",
    QXStory = "local s = QXStory:new(); s:initWithEmpty(); return s",
    QXEffectSystem = "local e = QXEffectSystem:new(); e:initWithEmpty(); return e",
    QXParticleAffector = "return QXParticleSystem:createAffector('colour')",
    QXParticleSystem = "return QXParticleSystemRender:new()",
    QXStoryNode = "return QXStoryNode:new()",
    -- An animation set comes from its file: one of its own per holder
    -- (the asset queue keeps a set by its url), loaded before the door.
    QXAnimationSet = "D.sets = (D.sets or 0) + 1; return V.sets[D.sets]:getAnimSet()",
}
-- Steps a holder's class needs before its door: its files loaded.
local PREPARE = {
    QXAnimationSet = {
        "V.sets = {}; local f = assert(io.open('models/arm.txt', 'rb')); local text = f:read('*a'); f:close()\n" ..
            "for k = 1, 6 do local url = string.format('models/scale%d_%d.txt', qxsweep.now(), k)\n" ..
            "  local g = assert(io.open(url, 'wb')); g:write(text); g:close()\n" ..
            "  V.sets[k] = QXEntity:new(); V.sets[k]:setAnimSet(url) end",
        {wait = "(function() for k = 1, 6 do if not V.sets[k]:getAnimSet() then return false end end return true end)()",
         max = 3000},
    },
}
local DISPOSE = {QXAnimationSet = "function(D, o) end", QXConfigFile = "function(D, o) end"}
-- Growers the API has under no adding name: a byte array grows by its
-- length, each item a number written at its end.
local GROWERS = {
    QXByteArray = {name = "setLength", source = "function(D, o, i) o:setLength(i * 8); o:setPosition((i - 1) * 8); " ..
                                                "o:writeDouble(i); return {} end"},
}
-- What a timed call on a holder does first: a byte array reads and writes
-- from the middle.
local BEFORE = {QXByteArray = "o:setPosition(s:index() * 8)"}
-- Items made by a factory.
local FRESH = {
    QXController = "QXParticleSystem:createController('colour')",
    QXParticleAffector = "QXParticleSystem:createAffector('colour')",
    QXParticleEmitter = "QXParticleSystem:createEmitter('point')",
    ["QXObject.Type"] = "QXImage.sType",
    QXFunction = "QXFunction(function() end)",
    QXAnimatable = "QXTween:new()",
    QXTexture = "QXRenderTexture:new()",
}

local constructibleCache = {}
-- Source that makes a fresh object of class t, or nil.
local function freshOf(t)
    if FRESH[t] then return FRESH[t] end
    if constructibleCache[t] ~= nil then return constructibleCache[t] or nil end
    local found = false
    for _, c in ipairs(api.order) do
        if api.isA(c.path, t) and c.byName.new and api.tableOf(c.path) then
            for _, overload in ipairs(c.byName.new) do
                if #required(overload) == 0 then
                    found = c.path .. ":new()"
                    break
                end
            end
        end
        if found then break end
    end
    constructibleCache[t] = found
    return found or nil
end

-- A holder of class c: its source, and whether it is a service (one of it).
local function holderOf(c)
    if HOLDERS[c.path] then return "function(D) " .. HOLDERS[c.path] .. " end", false end
    if c.byName.new then
        for _, overload in ipairs(c.byName.new) do
            if #required(overload) == 0 then return "function(D) return " .. c.path .. ":new() end", false end
        end
    end
    if c.byName.instance and api.tableOf(c.path) then
        return "function(D) return " .. c.path .. ":instance() end", true
    end
    return nil
end

-- --- growers ------------------------------------------------------------------------------------

-- The grower's arguments for item i, as source building the table a (its
-- arguments by name; a.k the name an added object was given; a.r the
-- result). Answers the source and the classes of its object arguments, or
-- nil when one cannot be made.
local function growSource(owner, fn, overload)
    local lines, names, objects = {"local a = {}"}, {}, {}
    for _, p in ipairs(required(overload)) do
        local key = string.format("a[%q]", p.name)
        names[#names + 1] = key
        local t = p.type
        if t == "string" then
            if nameLike(p) then
                lines[#lines + 1] = string.format("%s = 'k' .. i", key)
            else
                lines[#lines + 1] = string.format("%s = 'v' .. i", key)
            end
        elseif isNumber(t) then
            local lower = p.name:lower()
            if indexLike(p) then
                lines[#lines + 1] = string.format("%s = i - 1", key)
            elseif lower == "type" or lower == "kind" then
                -- One kind for all: the listeners of one event code.
                lines[#lines + 1] = string.format("%s = 2000", key)
            elseif lower:find("delay") or lower:find("interval") or lower:find("ms$") then
                -- Not due while the door runs.
                lines[#lines + 1] = string.format("%s = 3600000", key)
            else
                lines[#lines + 1] = string.format("%s = i", key)
            end
        elseif t == "boolean" then
            lines[#lines + 1] = string.format("%s = false", key)
        else
            local fresh = api.isClassType(t) and freshOf(t)
            if not fresh then return nil end
            lines[#lines + 1] = string.format("%s = %s", key, fresh)
            objects[p.name] = t
            if t ~= "QXFunction" then
                -- Objects are named, so members that find by name find them.
                lines[#lines + 1] = string.format("if %s.setName then a.k = 'k' .. i; pcall(%s.setName, %s, a.k) end",
                                                  key, key, key)
            end
        end
    end
    lines[#lines + 1] = string.format("a.r = o:%s(%s)", fn.name, table.concat(names, ", "))
    lines[#lines + 1] = "return a"
    return "function(D, o, i) " .. table.concat(lines, "; ") .. " end", objects
end

-- The growers of class path: {name, owner, overload, source, objects}.
local function growersOf(path)
    local list = {}
    local special = GROWERS[path]
    if special then
        local fn = api.classes[path].byName[special.name]
        list[1] = {name = special.name, owner = path, overload = fn and fn[1] or {params = {}, results = {}},
                   source = special.source, objects = {}}
        return list
    end
    for _, fn in ipairs(api.functions(path)) do
        if matchesAny(fn.name, GROW) and not matchesAny(fn.name, NOT_GROW) and not NEVER[fn.name] and
            not api.never(fn.owner, fn.name) then
            for _, overload in ipairs(fn.overloads) do
                if not overload.static then
                    local source, objects = growSource(path, fn, overload)
                    if source then
                        list[#list + 1] = {name = fn.name, owner = fn.owner, overload = overload, source = source,
                                           objects = objects, result = overload.results[1]}
                        break
                    end
                end
            end
        end
    end
    return list
end

-- Members of one class whose own rule walks every item of their holder,
-- listed with the reason in docs/LIMITS.md ("Calls that walk what their
-- holder has"): compared per item.
local WALKS_OF = {["QXEffectSystem.setColor"] = true}
-- Members of one class whose change is finished by a frame that walks the
-- holder by its rule (a list stacks every row again after one is added or
-- taken away), listed in docs/LIMITS.md as well: their turn is compared
-- per item.
local TURN_WALKS_OF = {}
for _, name in ipairs({"QXList.addItem", "QXList.removeItem", "QXListItem.addItem", "QXListItem.removeItem",
                       "QXTab.addTabBtn", "QXTab.removeTabBtn", "QXTab.addTabCont", "QXTab.removeTabCont",
                       "QXTab.setBtns", "QXTab.setConts"}) do
    TURN_WALKS_OF[name] = true
end

local function kindOf(name, owner)
    if owner and WALKS_OF[owner .. "." .. name] then return "walk" end
    if matchesAny(name, EMPTIES) then return "empties" end
    if matchesAny(name, TAKES) then return "takes" end
    if matchesAny(name, ADDS) then return "adds" end
    if matchesAny(name, WALKS) then return "walk" end
    return "reads"
end

-- The source of argument p of a timed call on a holder grown by g at
-- `place` ("front", "back", or nil for the form's usual place); the second
-- answer says whether it names the grower's item, the third whether it
-- names a place (an item or an index). A member that adds is given fresh
-- items (an item already held would be moved, not added), and one that
-- adds or takes away by index the end of the holder in its usual form: a
-- place in the middle shifts what follows it, as any sequence does. An
-- optional boolean given is the one its default is not (true).
local function argSource(p, g, kind, place, optional)
    local gparams = required(g.overload)
    if kind == "adds" then gparams = {} end
    for _, q in ipairs(gparams) do
        if q.name == p.name and (q.type == p.type or (isNumber(q.type) and isNumber(p.type))) then
            return string.format("s.items[p][%q]", p.name), true, true
        end
    end
    if api.isClassType(p.type) then
        for _, q in ipairs(gparams) do
            if api.isClassType(q.type) and api.isA(q.type, p.type) then
                return string.format("s.items[p][%q]", q.name), true, true
            end
        end
        if g.result and api.isClassType(g.result) and api.isA(g.result, p.type) then
            return "s.items[p].r", true, true
        end
    end
    local lower = p.name:lower()
    if p.type == "string" then
        if lower:find("^new") or (kind == "adds" and nameLike(p)) then return "D:unique('k')", false end
        if nameLike(p) then
            for _, q in ipairs(gparams) do
                if nameLike(q) then return string.format("s.items[p][%q]", q.name), true, true end
            end
            -- The name an added object was given, for members that find a
            -- child by its name or its path of names.
            if next(g.objects) and (lower == "name" or lower == "path" or lower == "key") then
                return "s.items[p].k", true, true
            end
        end
        return "'v'", false
    end
    if isNumber(p.type) then
        if indexLike(p) then
            if place == "front" then return "0", false, true end
            if place == "back" then return "s:last()", false, true end
            return (kind == "adds" or kind == "takes") and "s:last()" or "s:index()", false, true
        end
        return "1", false
    end
    if p.type == "boolean" then return optional and "true" or "false", false end
    local fresh = api.isClassType(p.type) and freshOf(p.type)
    -- One value: a binding answers its string arguments back after its
    -- result. A member that adds is given a new one each call; any other
    -- one made once for the door.
    if fresh and kind == "adds" then return "(" .. fresh .. ")", false end
    if fresh then return string.format("D:once(%q, function() return (%s) end)", p.type, fresh), false end
    return nil
end

-- A timed call of member fn in its usual form (the first overload whose
-- arguments can be made, its optional ones left out): its source, and
-- whether it names the grower's items.
local function callSource(fn, g)
    local kind = kindOf(fn.name, fn.owner)
    for _, overload in ipairs(fn.overloads) do
        if not overload.static then
            local args, related, ok = {}, false, true
            for _, p in ipairs(required(overload)) do
                local source, names = argSource(p, g, kind)
                if not source then
                    ok = false
                    break
                end
                args[#args + 1] = source
                related = related or names
            end
            if ok then
                return string.format("function(D, o, s, p) return o:%s(%s) end", fn.name, table.concat(args, ", ")),
                       related
            end
        end
    end
    return nil
end

-- Every form a game calls member fn in, from its records: each overload
-- whose arguments can be made, with its optional arguments left out and
-- given (as many as can be made, in order), and, where an argument names
-- an item or a place of the holder, that place at the front and at the
-- back besides its usual one. Each form: {label, source, kind, related,
-- place, shift}; the first is the usual form, labelled by the member
-- alone, the others by their arguments ("addChild(child, index@front)").
-- A form that adds or takes away at the front moves everything after the
-- place, as a sequence does: it is compared per item (shift).
local function formsOf(fn, g)
    local kind = kindOf(fn.name, fn.owner)
    local forms, seen = {}, {}
    if matchesAny(fn.name, SELF) then
        local source, related = callSource(fn, g)
        if not source then return forms end
        return {{label = fn.owner .. "." .. fn.name, source = source, kind = kind, related = related, self = true}}
    end
    local base = fn.owner .. "." .. fn.name
    local first = true
    for number, overload in ipairs(fn.overloads) do
        if not overload.static then
            local needed = required(overload)
            local optional = {}
            for i = #needed + 1, #overload.params do optional[#optional + 1] = overload.params[i] end
            for _, giveOptional in ipairs({false, true}) do
                for _, place in ipairs({false, "front", "back"}) do
                    local args, words, related, placed, ok = {}, {}, false, false, true
                    local params = {}
                    for _, p in ipairs(needed) do params[#params + 1] = {p, false} end
                    if giveOptional then
                        for _, p in ipairs(optional) do params[#params + 1] = {p, true} end
                    end
                    for _, entry in ipairs(params) do
                        local p, isOptional = entry[1], entry[2]
                        local source, names, positional = argSource(p, g, kind, place or nil, isOptional)
                        if not source then
                            -- The optional ones given are those up to the first
                            -- that cannot be made.
                            if not isOptional then ok = false end
                            break
                        end
                        args[#args + 1] = source
                        related = related or names
                        placed = placed or positional
                        words[#words + 1] = p.name .. ((positional and place) and ("@" .. place) or "")
                    end
                    local givesOptional = #args > #needed
                    if ok and (not giveOptional or givesOptional) and (not place or placed) then
                        local source = string.format("function(D, o, s, p) return o:%s(%s) end", fn.name,
                                                     table.concat(args, ", "))
                        local key = source .. (place and related and place or "")
                        if not seen[key] then
                            seen[key] = true
                            local label = base
                            if not first then
                                label = string.format("%s%s(%s)", base, number > 1 and ("#" .. number) or "",
                                                      table.concat(words, ", "))
                            end
                            first = false
                            forms[#forms + 1] = {label = label, source = source, kind = kind, related = related,
                                                 turnWalks = TURN_WALKS_OF[fn.owner .. "." .. fn.name],
                                                 place = place or nil,
                                                 shift = place == "front" and (kind == "adds" or kind == "takes")}
                        end
                    end
                end
            end
        end
    end
    return forms
end

-- The forms of the members timed, all and those the run times, and the
-- members timed with the turn after their call (a frame), for the run's
-- figures.
local formCount = {members = 0, forms = 0, timed = 0, turns = 0}
-- The grower families timed on a class that is not theirs (their own makes
-- no holder), by the family's class: the class that times them.
local adoptedFamily = {}

local function noteForms(path, forms, kept)
    formCount.members = formCount.members + 1
    formCount.forms = formCount.forms + #forms
    formCount.timed = formCount.timed + #kept
end

-- The forms of a member the short form times: each overload, with its
-- optional arguments left out and given, at the usual place (an item or
-- an index from the middle, a change at the end); the front and the back
-- are the long form's (a cost that grows with the holder shows in the
-- middle already).
local function shortForms(forms)
    local kept = {}
    for _, form in ipairs(forms) do
        if not form.place then kept[#kept + 1] = form end
    end
    return kept
end

local function timedMember(fn)
    return matchesAny(fn.name, TIMED) and not NEVER[fn.name] and not api.never(fn.owner, fn.name) and
               not matchesAny(fn.name, REMAKES)
end

-- What a member adds or takes away: its name past the verb.
local function noun(name)
    return (name:gsub("^%l+", ""))
end

-- The member that takes the grower's item away again (its arguments name
-- it, its name the same thing: removeChild for addChild, pop for push),
-- for churned holders; with any = true any member taking the item, for
-- what a service gives back.
local function removerOf(path, g, any)
    for _, fn in ipairs(api.functions(path)) do
        if matchesAny(fn.name, TAKES) and timedMember(fn) and (any or noun(fn.name) == noun(g.name) or
                                                                (fn.name == "pop" and g.name ~= "pop")) then
            local source, related = callSource(fn, g)
            if source and related and not source:find("s:index()", 1, true) then return fn.name, source end
            local overload = fn.overloads[1]
            if source and fn.name == "pop" and #required(overload) == 0 then return fn.name, source end
        end
    end
    return nil
end

-- Whether class path holds what g adds: it counts, or another member names
-- the grower's items. A value (a colour, a matrix) that adds another of
-- its own kind holds nothing.
local function holds(path, g)
    for _, t in pairs(g.objects) do
        if t == path and not api.isA(path, "QXObject") then return false end
    end
    for _, fn in ipairs(api.functions(path)) do
        if fn.name ~= g.name and timedMember(fn) then
            if matchesAny(fn.name, COUNTS) then return true end
            local source, related = callSource(fn, g)
            if source and related then return true end
        end
    end
    return false
end

-- --- doors ------------------------------------------------------------------------------------

local function quote(text)
    return string.format("%q", text)
end

-- The step timing form m (its source given).
local function timeStep(m, source)
    local options = {string.format("kind = %q", m.kind)}
    if m.place then options[#options + 1] = string.format("place = %q", m.place) end
    if m.shift then options[#options + 1] = "shift = true" end
    return string.format("V.D:time(%s, %s, {%s})", quote(m.label), source or m.source, table.concat(options, ", "))
end

local function holderDoor(id, c, g, members, options)
    options = options or {}
    local make, single = holderOf(c)
    local steps = {}
    for _, step in ipairs(PREPARE[c.path] or {}) do steps[#steps + 1] = step end
    steps[#steps + 1] = string.format(
        "V.D = dofile(qxsweep.luaDir .. '/scale.lua').door(sweep, %s, {n = %s, needsHolder = %s})", quote(id),
        options.n and tostring(options.n) or "nil", tostring(PREPARE[c.path] ~= nil))
    local extra = {}
    if single then
        extra[#extra + 1] = "single = true"
        local _, remover = removerOf(c.path, g, true)
        if remover then
            extra[#extra + 1] = "takeBack = function(D, o, a) local s = {items = {[1] = a}}; (" .. remover ..
                                    ")(D, o, s, 1) end"
        end
    end
    if DISPOSE[c.path] then extra[#extra + 1] = "dispose = " .. DISPOSE[c.path] end
    if options.churn then
        extra[#extra + 1] = "churn = function(D, o, a) local s = {items = {[1] = a}}; (" .. options.churn ..
                                ")(D, o, s, 1) end"
    end
    steps[#steps + 1] = string.format("V.D:states(%s, %s, {%s})", make, g.source, table.concat(extra, ", "))
    -- Members that empty the holder come last (the holders are built
    -- again for each of them).
    local ordered = {}
    for _, last in ipairs({false, true}) do
        for _, m in ipairs(members) do
            if (m.kind == "empties") == last then ordered[#ordered + 1] = m end
        end
    end
    local function sourceOf(m)
        local source = m.source
        if BEFORE[c.path] then source = source:gsub("^function%(D, o, s, p%) ", "%0" .. BEFORE[c.path] .. "; ") end
        return source
    end
    -- The members timed with the frame after their call: those that change
    -- what the holder has (the short form), or every one but the walks
    -- (the long form); not on a churned holder, which keeps nothing.
    local turns = {}
    for _, m in ipairs(options.churn and {} or ordered) do
        if (m.kind == "reads" or m.kind == "adds" or m.kind == "takes") and not m.shift and not m.self and
            (long or m.kind ~= "reads" or matchesAny(m.label:match("%.([%w_]+)") or "", CHANGES)) then
            local opts = {string.format("kind = %q", m.kind)}
            if m.place then opts[#opts + 1] = string.format("place = %q", m.place) end
            if m.turnWalks then opts[#opts + 1] = "perItem = true" end
            turns[#turns + 1] = string.format("{%s, %s, {%s}}", quote(m.label), sourceOf(m), table.concat(opts, ", "))
        end
    end
    formCount.turns = formCount.turns + #turns
    local phases = single and {"n", "4n"} or {"both"}
    for k, _ in ipairs(phases) do
        if k == 2 then steps[#steps + 1] = "V.D:phase()" end
        local turned = #turns == 0
        local function turnSteps()
            steps[#steps + 1] = "V.D:turns({" .. table.concat(turns, ", ") .. "})"
            steps[#steps + 1] = {wait = "V.D:turnNext()", max = 100000}
            turned = true
        end
        for _, m in ipairs(ordered) do
            -- The turns come before the members that empty the holders.
            if m.kind == "empties" and not turned then turnSteps() end
            steps[#steps + 1] = timeStep(m, sourceOf(m))
        end
        if not turned then turnSteps() end
    end
    steps[#steps + 1] = "V.D:finish()"
    return {id = id, part = nil, steps = steps, prepared = PREPARE[c.path] ~= nil}
end

-- --- files ------------------------------------------------------------------------------------

-- Files of n entries, by the class a loading member makes of them: the
-- source of a function answering the text of n entries.
local FORMATS = {
    QXConfigFile = {
        keys = "function(n) local t = {'[s]'} for i = 1, n do t[#t + 1] = 'k' .. i .. '=v' .. i end " ..
            "return table.concat(t, '\\r\\n') .. '\\r\\n' end",
        sections = "function(n) local t = {} for i = 1, n do t[#t + 1] = '[s' .. i .. ']\\r\\nk=v' end " ..
            "return table.concat(t, '\\r\\n') .. '\\r\\n' end",
    },
    QXXML = {
        children = "function(n) local t = {'<root>'} for i = 1, n do t[#t + 1] = '<e i=\"' .. i .. '\" name=\"k' .. i .. " ..
            "'\"/>' end t[#t + 1] = '</root>' return table.concat(t, '\\n') end",
        attributes = "function(n) local t = {'<root'} for i = 1, n do t[#t + 1] = ' a' .. i .. '=\"' .. i .. '\"' end " ..
            "t[#t + 1] = '/>' return table.concat(t) end",
    },
}

-- The members that read a file of entries into one of FORMATS' classes:
-- those answering one from a path, and a class's own load from bytes.
local function fileDoors(doors, allMembers, reachedMembers)
    for _, c in ipairs(api.order) do
        local make = holderOf(c)
        for _, name in ipairs(make and c.names or {}) do
            local fn = {name = name}
            for _, overload in ipairs(c.byName[name]) do
                local params = required(overload)
                local result = overload.results[1]
                local fromPath = FORMATS[result] and #params == 1 and nameLike(params[1]) and not fn.name:find("^get")
                local fromBytes = FORMATS[c.path] and fn.name:find("^load") and #params == 1 and
                                      params[1].type == "QXByteArray"
                if not overload.static and (fromPath or fromBytes) then
                    local format = FORMATS[fromPath and result or c.path]
                    local label = c.path .. "." .. fn.name
                    allMembers[c.path .. ":" .. label] = true
                    reachedMembers[c.path .. ":" .. label] = true
                    local kinds = {}
                    for kind in pairs(format) do kinds[#kinds + 1] = kind end
                    table.sort(kinds)
                    for _, kind in ipairs(kinds) do
                        local id = string.format("state-scale/%s/%s/file-of-%s", c.path, fn.name, kind)
                        local write, load
                        if fromPath then
                            write = string.format("function(D, n) local path = string.format('out/scale_%s_%%d.txt', n) " ..
                                                      "local f = assert(io.open(path, 'wb')) f:write((%s)(n)) f:close() " ..
                                                      "return path end", kind, format[kind])
                            load = string.format("function(D, path) local o = (%s)(D); local r = o:%s(path) " ..
                                                     "if r and r.delete and %s then r:delete() end end", make, fn.name,
                                                 result == "QXXML" and "true" or "false")
                        else
                            write = string.format("function(D, n) local text = (%s)(n) local b = QXByteArray:new() " ..
                                                      "b:init(#text) b:writeBuff(text, #text) b:setPosition(0) " ..
                                                      "D.bytes = D.bytes or {} D.bytes[#D.bytes + 1] = b return b end",
                                                  format[kind])
                            load = string.format("function(D, b) local o = (%s)(D); b:setPosition(0); o:%s(b); " ..
                                                     "pcall(o.delete, o) end", make, fn.name)
                        end
                        doors[#doors + 1] = {id = id, steps = {
                            string.format("V.D = dofile(qxsweep.luaDir .. '/scale.lua').door(sweep, %s)", quote(id)),
                            string.format("V.D:loads(%s, %s, %s)", quote(label), write, load),
                            "for _, b in ipairs(V.D.bytes or {}) do b:delete() end",
                            "V.D:finish()",
                        }}
                    end
                end
            end
        end
    end
end

-- --- texts ------------------------------------------------------------------------------------

-- Texts of n units: lines of script, and one word of double-byte
-- characters (a run with no byte a character can be told to start at).
local TEXTS = {
    lines = "function(n) local t = {} for i = 1, n do t[i] = 'local k' .. i .. ' = ' .. i .. ' -- line ' .. i end " ..
        "return table.concat(t, '\\n') end",
    word = "function(n) return string.rep('\\214\\208', n) .. ' y' end",
}
-- Input a holder of a text is given, each handled in one timed frame:
-- steps before it, what the frame handles, steps after it. The caret is at
-- the text's end before each; the pointer over the holder's first line
-- (its last but one for those marked low: the text shown there is the
-- text's end, the caret's, so a word's end is what they land on). The
-- short form gives those marked.
local INPUT = {
    {"typing a letter", "qxsweep.text('x')", {"qxsweep.key(42, true)", {frames = 1}, "qxsweep.key(42, false)"},
     short = true},
    {"backspace", "qxsweep.key(42, true)", {"qxsweep.key(42, false); qxsweep.text('y')"}},
    {"left", "qxsweep.key(80, true)", {"qxsweep.key(80, false)"}, short = true},
    {"up", "qxsweep.key(82, true)", {"qxsweep.key(82, false)"}},
    {"home", "qxsweep.key(74, true)", {"qxsweep.key(74, false)"}},
    {"page down", "qxsweep.key(78, true)", {"qxsweep.key(78, false)"}},
    {"click", "qxsweep.button(1, true); qxsweep.button(1, false)", {}, 0.5, short = true},
    -- The second release comes in a frame of its own, after the caret is
    -- back at the end: the double click is handled there.
    {"double click", "qxsweep.button(1, false)", {}, 0.8,
     {"qxsweep.button(1, true); qxsweep.button(1, false); qxsweep.button(1, true)", {frames = 1}}, short = true,
     walks = true, low = true},
}

local function textSetter(path)
    for _, fn in ipairs(api.functions(path)) do
        if fn.name == "setTitleText" or fn.name == "setText" then return fn.name end
    end
    return nil
end

local function textDoors(doors, allMembers, reachedMembers)
    for _, c in ipairs(api.order) do
        local make = holderOf(c)
        local setter = make and api.isA(c.path, "QXDisplayObject") and textSetter(c.path)
        local input = api.isA(c.path, "QXTextInput")
        -- The short form: the text input and the text area.
        if setter and (long or (input and api.isA(c.path, "QXTextInput"))) then
            -- Its modes: the switches it declares (setUse...), each on.
            local modes = {false}
            for _, fn in ipairs(api.functions(c.path)) do
                if fn.name:find("^setUse%u") and (long or fn.name:find("Code")) then modes[#modes + 1] = fn.name end
            end
            -- The members timed: those that read or place within the text.
            local members = {}
            local g = {overload = {params = {}, results = {}}, objects = {}}
            for _, fn in ipairs(api.functions(c.path)) do
                local takesText = false
                for _, overload in ipairs(fn.overloads) do
                    for _, p in ipairs(overload.params) do
                        if p.type == "string" then takesText = true end
                    end
                end
                local kind = kindOf(fn.name, fn.owner)
                if timedMember(fn) and not takesText and kind ~= "empties" and kind ~= "adds" and kind ~= "takes" and
                    (long or fn.owner == c.path) and not fn.name:find("^set%u") or fn.name == "setTextInput" or
                    fn.name == "setSelectIndex" then
                    local forms = formsOf(fn, g)
                    if #forms > 0 then
                        local kept = long and forms or shortForms(forms)
                        noteForms(c.path, forms, kept)
                        for _, m in ipairs(kept) do members[#members + 1] = m end
                        allMembers[c.path .. ":" .. forms[1].label] = true
                        reachedMembers[c.path .. ":" .. forms[1].label] = true
                    end
                end
            end
            for _, mode in ipairs(modes) do
                for _, kindName in ipairs({"lines", "word"}) do
                    local id = string.format("state-scale/%s/%s/%s%s", c.path, setter, kindName,
                                             mode and ("/" .. mode) or "")
                    local maker = string.format("function(D, y) local o = %s:new(); pcall(o.initWithEmpty, o); " ..
                                                    "o:setWidth(300); o:setHeight(120); o:setPositionX(20); " ..
                                                    "o:setPositionY(y); pcall(o.setDefault, o, false); %s" ..
                                                    "QXLayer:uiLayer():addChild(o); return o end", c.path,
                                                mode and ("o:" .. mode .. "(true); ") or "")
                    local steps = {
                        string.format("V.D = dofile(qxsweep.luaDir .. '/scale.lua').door(sweep, %s, {nmax = %d})",
                                      quote(id), kindName == "word" and (long and 32768 or 4096) or
                                          (long and 16384 or 1024)),
                        string.format("V.D:texts(%s, function(D, o, text) o:%s(text) end, %s)", maker, setter,
                                      TEXTS[kindName]),
                    }
                    if input then
                        local inputs = {}
                        for _, op in ipairs(INPUT) do
                            if long or op.short then inputs[#inputs + 1] = op end
                        end
                        -- The least of five rounds: a frame of the loaded machine can take
                        -- milliseconds more now and then.
                        for r = 1, 5 do
                            for _, which in ipairs(r % 2 == 1 and {"a", "b"} or {"b", "a"}) do
                                steps[#steps + 1] = string.format("V.D:show(%q)", which)
                                steps[#steps + 1] = {frames = 2}
                                steps[#steps + 1] = "V.D:tic()"
                                steps[#steps + 1] = {frames = 1}
                                steps[#steps + 1] = string.format("V.D:toc('idle', %q)", which)
                                for _, op in ipairs(inputs) do
                                    steps[#steps + 1] = string.format("V.D:caretEnd(%q); V.D:pointAt(%q, %s, %s)",
                                                                      which, which, tostring(op[4] or 0.5),
                                                                      tostring(op.low == true))
                                    -- The view follows the caret to the end in a frame.
                                    if op.low then steps[#steps + 1] = {frames = 1} end
                                    for _, step in ipairs(op[5] or {}) do steps[#steps + 1] = step end
                                    steps[#steps + 1] = string.format("V.D:caretEnd(%q); V.D:tic(); %s", which, op[2])
                                    steps[#steps + 1] = {frames = 1}
                                    steps[#steps + 1] = string.format("V.D:toc(%q, %q%s)", op[1], which,
                                                                      op.walks and ", true" or "")
                                    for _, step in ipairs(op[3]) do
                                        steps[#steps + 1] = step
                                        steps[#steps + 1] = {frames = 1}
                                    end
                                end
                            end
                        end
                        steps[#steps + 1] = "V.D:frameVerdicts()"
                    end
                    for _, m in ipairs(members) do steps[#steps + 1] = timeStep(m) end
                    steps[#steps + 1] = "V.D:finish()"
                    doors[#doors + 1] = {id = id, steps = steps}
                end
            end
        end
    end
end

sweep.main(function()
    local doors = {}
    adoptedFamily = {}
    local allMembers, reachedMembers = {}, {}
    for _, c in ipairs(api.order) do
        local make = holderOf(c)
        local growers = make and growersOf(c.path) or {}
        local usable = {}
        for _, g in ipairs(growers) do
            if holds(c.path, g) then usable[#usable + 1] = g end
        end
        if #usable > 0 then
            -- The members timed on this class: its own (the short form), or
            -- every one it answers (the long form), each with the grower
            -- whose items it names (else the class's first), in every form.
            local function memberFor(fn, g)
                local source, related = callSource(fn, g)
                if not source then return nil end
                return {label = fn.owner .. "." .. fn.name, source = source, kind = kindOf(fn.name, fn.owner),
                        related = related}
            end
            local first = usable[1]
            if long then
                for _, fn in ipairs(api.functions(c.path)) do
                    if timedMember(fn) then
                        local chosen = first
                        for _, g in ipairs(usable) do
                            local candidate = memberFor(fn, g)
                            if candidate and candidate.related then
                                chosen = g
                                break
                            end
                        end
                        local forms = formsOf(fn, chosen)
                        if #forms > 0 then
                            noteForms(c.path, forms, forms)
                            allMembers[c.path .. ":" .. forms[1].label] = true
                            reachedMembers[c.path .. ":" .. forms[1].label] = true
                            doors[#doors + 1] = holderDoor(string.format("state-scale/%s/%s/%s", c.path, chosen.name,
                                                                         fn.name), c, chosen, forms)
                        end
                    end
                end
            else
                -- Short form: the class's own members, and the grower's
                -- family where the grower is the class's own, or where its
                -- class makes no holder of its own (an event dispatcher's
                -- listeners: on the first class that grows them); of each
                -- member's forms, those shortForms keeps.
                local members = {}
                local mine = first.owner == c.path
                local adopted = not mine and not holderOf(api.classes[first.owner]) and not adoptedFamily[first.owner]
                if adopted then adoptedFamily[first.owner] = c.path end
                local related = false
                for _, fn in ipairs(api.functions(c.path)) do
                    if timedMember(fn) and (fn.owner == c.path or (adopted and fn.owner == first.owner)) then
                        local forms = formsOf(fn, first)
                        if #forms > 0 then
                            related = related or forms[1].related
                            local kept = shortForms(forms)
                            noteForms(c.path, forms, kept)
                            for _, m in ipairs(kept) do members[#members + 1] = m end
                            allMembers[c.path .. ":" .. forms[1].label] = true
                            reachedMembers[c.path .. ":" .. forms[1].label] = true
                        end
                    end
                end
                if mine or related or adopted then
                    doors[#doors + 1] = holderDoor(string.format("state-scale/%s/%s", c.path, first.name), c, first,
                                                   members)
                end
            end
            -- Churned holders: every grower with a remover in the long form,
            -- the class's own growers in the short form.
            for _, g in ipairs(usable) do
                if long or g.owner == c.path or (g == first and adoptedFamily[g.owner] == c.path) then
                    local removerName, remover = removerOf(c.path, g)
                    if remover and not select(2, holderOf(c)) then
                        -- The members that name no item (those that do would
                        -- name one the churn took away).
                        local members = {}
                        for _, fn in ipairs(api.functions(c.path)) do
                            if timedMember(fn) and fn.owner == g.owner and kindOf(fn.name) ~= "empties" then
                                local m = memberFor(fn, g)
                                if m and not m.related then members[#members + 1] = m end
                            end
                        end
                        doors[#doors + 1] = holderDoor(string.format("state-scale/%s/%s+%s", c.path, g.name,
                                                                     removerName), c, g, members, {churn = remover})
                    end
                end
            end
        end
    end
    textDoors(doors, allMembers, reachedMembers)
    fileDoors(doors, allMembers, reachedMembers)
    sweep.mark("state-scale-forms", string.format("members=%d forms=%d timed=%d turns=%d", formCount.members,
                                                  formCount.forms, formCount.timed, formCount.turns))
    -- Doors whose holders load files of their own go first: a door before
    -- them leaves the asset queue thousands of loads to fail first.
    local ordered = {}
    for _, door in ipairs(doors) do
        if door.prepared then ordered[#ordered + 1] = door end
    end
    for _, door in ipairs(doors) do
        if not door.prepared then ordered[#ordered + 1] = door end
    end
    doors = ordered
    -- match=TEXT: only the doors whose id holds it (a run of one family).
    if sweep.args.match then
        local kept = {}
        for _, door in ipairs(doors) do
            if door.id:find(sweep.args.match, 1, true) then kept[#kept + 1] = door end
        end
        doors = kept
    end
    return sweep.finishDoors("state-scale", allMembers, reachedMembers, doors)
end)
