-- Function handles made inside a coroutine belong to the client state like
-- any other: they run when called or scheduled, from inside the coroutine or
-- after it has ended, and their references go when the handles go.

local scheduler = QXScheduler:instance()
local functions = debug.getregistry()["toluafix_refid_function_mapping"]
local function references()
  local n = 0
  for _ in pairs(functions) do n = n + 1 end
  return n
end
local function settle()
  for _ = 1, 3 do collectgarbage("collect") end
end

settle()
local before = references()
local ran = {}
local function note(name) return function() ran[#ran + 1] = name end end

-- Each case makes its handle in a coroutine and uses it where it says.
local cases = {
  {name = "called inside", make = "new_local", use = function(f) f:execute(nil) end, inside = true},
  {name = "called after", make = "new_local", use = function(f) f:execute(nil) end},
  {name = "scheduled inside", make = "new_local", inside = true,
   use = function(f) scheduler:delayCall(f, 0) end},
  {name = "scheduled after", make = "call", use = function(f) scheduler:delayCall(f, 0) end},
}
for _, case in ipairs(cases) do
  local made
  local co = coroutine.create(function()
    if case.make == "call" then made = QXFunction(note(case.name)) else made = QXFunction:new_local(note(case.name)) end
    if case.inside then case.use(made) end
    coroutine.yield()
  end)
  assert(coroutine.resume(co))
  assert(coroutine.resume(co))
  assert(coroutine.status(co) == "dead")
  if not case.inside then case.use(made) end
  made = nil
  co = nil
  test.advance(1)
  test.advance(1)
  assert(ran[#ran] == case.name, case.name .. ": the handle did not run (last ran: " .. tostring(ran[#ran]) .. ")")
end
assert(#ran == #cases, "each handle runs once, got " .. #ran)

-- Many handles made in coroutines and dropped leave the registry as it was.
for _ = 1, 50 do
  coroutine.wrap(function() QXFunction(function() end):execute(nil) end)()
end
test.advance(1)
test.advance(1)
settle()
assert(references() == before, "registry grew from " .. before .. " to " .. references())
