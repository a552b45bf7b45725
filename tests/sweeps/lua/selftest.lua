-- The harness's own doors (tests/sweeps/test_harness.py): two that pass, a
-- script error and a refused delete (answers, not faults), one that touches
-- a freed engine object (a fault the sanitizer reports), and with hang=1
-- one that never returns. The runner must report the fault and the hang
-- with their reproducers and still walk every door after them.
local sweep = dofile(qxsweep.luaDir .. "/sweep.lua")

sweep.main(function()
    local doors = {
        {id = "selftest/ok-before", part = "display", steps = {"V.image = QXImage:new(); W.root:addChild(V.image)",
                                                              {frames = 2}, "V.image:delete()"}},
        {id = "selftest/freed-touch", part = nil, steps = {"V.a = 1", "qxsweep.touchFreed()", "V.b = 2"}},
        {id = "selftest/script-error", part = nil, steps = {"error('a script error is an answer')", {frames = 1}}},
        {id = "selftest/refused", part = nil, steps = {"QXStage:instance():delete()", {frames = 1}}},
    }
    if sweep.args.hang == "1" then
        doors[#doors + 1] = {id = "selftest/hang", part = nil, steps = {"while true do end"}}
    end
    doors[#doors + 1] = {id = "selftest/ok-after", part = "services", steps = {{frames = 2}, "collectgarbage()"}}
    return doors
end)
