-- The getter-delete sweep. For every function (and variable) whose result is
-- an engine object, in every world part where it answers one: build the part
-- fresh, reach the object as a script does, let it go (delete, or in the
-- second pass hand it to tolua.takeownership and collect), then run every
-- owner's work: calls on the deleted value and on each owner up the chain,
-- frames with draws, the part's brushes, bakes, saves and reloads, dispose
-- of the nearest owner and delete of the part's root object.
--
-- Short form: one door per member (in the first part where it answers an
-- object), the delete pass, two levels of getters. Long form: both passes,
-- up to three owners of each class per member and part, three levels.
local sweep = dofile(qxsweep.luaDir .. "/sweep.lua")

sweep.main(function()
    local discover = dofile(qxsweep.luaDir .. "/discover.lua")
    discover.init(sweep)
    local world = sweep.world
    local depth = tonumber(sweep.args.depth) or (sweep.long and 3 or 2)
    local perMember = sweep.long and 3 or 1
    local passes = sweep.long and {"delete", "collect"} or {"delete"}
    if sweep.args.pass then passes = {sweep.args.pass} end
    local parts = world.order
    if sweep.args.parts then
        parts = {}
        for p in sweep.args.parts:gmatch("[^,]+") do parts[#parts + 1] = p end
    end

    local doors = {}
    local servicesMembers = {}
    local taken = {}
    for _, part in ipairs(parts) do
        local found = discover.walk(part, depth, sweep.long and 400 or 160)
        for _, edge in ipairs(found.edges) do
            -- One door per member and owner class (per member in the short
            -- form). What a service or a class table answers is walked in the
            -- services part, and again in a part only when the part's own
            -- names reach something else there (a texture the part loaded).
            local member = edge.owner .. "." .. edge.name
            local root = discover.chain(edge.parent)[1]
            local fromService = root.static or root.expr:find(":instance%(%)$") ~= nil
            if part == "services" then servicesMembers[member] = true end
            local partOwn = part == "services" or not fromService or not servicesMembers[member]
            if not partOwn then
                for _, hint in ipairs(found.hints) do
                    if (edge.args or ""):find(sweep.show(hint), 1, true) then partOwn = true end
                end
            end
            -- The short form walks each member once, in the first part
            -- where it answers; the long form in every part, per owner class.
            local key = sweep.long and (part .. "|" .. member .. "@" .. edge.parent.class) or member
            if partOwn and (taken[key] or 0) < perMember then
                taken[key] = (taken[key] or 0) + 1
                for _, pass in ipairs(passes) do
                    local steps = {}
                    local owner, chain = discover.bind(edge.parent, steps)
                    local access = edge.variable and ("." .. edge.name) or string.format(":%s(%s)", edge.name, edge.args)
                    steps[#steps + 1] = "V.x = " .. owner .. access
                    if pass == "delete" then
                        steps[#steps + 1] = "V.x:delete()"
                    else
                        steps[#steps + 1] = "tolua.takeownership(V.x); V.x = nil; collectgarbage(); collectgarbage()"
                    end
                    steps[#steps + 1] = string.format("sweep.poke(V.x, %q)", edge.class)
                    steps[#steps + 1] = {frames = 2}
                    for k = #chain, 1, -1 do
                        if not chain[k].static then steps[#steps + 1] = string.format("sweep.poke(V.o%d)", k) end
                    end
                    for _, w in ipairs(world.parts[part].work) do steps[#steps + 1] = w end
                    if #chain > 1 then
                        steps[#steps + 1] = owner .. ":dispose()"
                        steps[#steps + 1] = {frames = 2}
                    end
                    if not chain[1].static then
                        steps[#steps + 1] = "V.o1:delete()"
                        steps[#steps + 1] = {frames = 2}
                    end
                    local id = string.format("getter-delete/%s/%s/%s@%s%s", pass, part, member, edge.parent.class,
                                             edge.args and edge.args ~= "" and ("(" .. edge.args .. ")") or "")
                    doors[#doors + 1] = {id = id, part = part, steps = steps}
                end
            end
        end
        sweep.mark("discovered", part, #found.entries, #found.edges)
    end
    -- What the walk reached of the members whose result is an engine
    -- object, and what it could not (no owner in any part, or no
    -- arguments that make it answer one).
    local all, hit = {}, {}
    for _, c in ipairs(sweep.api.order) do
        for _, f in ipairs(c.functions) do
            local r = f.results[1]
            if sweep.api.isClassType(r) and f.name ~= "getType" and f.name ~= "createObj" and f.name ~= "new" then
                all[c.path .. "." .. f.name] = true
            end
        end
        for _, v in ipairs(c.variables) do
            if sweep.api.isClassType(v.type) and v.name ~= "sType" then all[c.path .. "." .. v.name] = true end
        end
    end
    for _, door in ipairs(doors) do
        local member = door.id:match("^getter%-delete/[^/]+/[^/]+/([^@]+)@")
        if member then hit[member] = true end
    end
    local total, reached = 0, 0
    local missed = {}
    for member in pairs(all) do
        total = total + 1
        if hit[member] then reached = reached + 1 else missed[#missed + 1] = member end
    end
    table.sort(missed)
    sweep.mark("getters", reached, total)
    for _, m in ipairs(missed) do sweep.mark("getter-missed", m) end
    return doors
end)
