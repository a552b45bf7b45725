-- Runs one reproducer (repro=FILE): the door the file returns, on its world
-- part, with each step's script error printed.
local sweep = dofile(qxsweep.luaDir .. "/sweep.lua")
sweep.main(function() return {} end)
