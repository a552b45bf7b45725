-- Listener changes cost the same however many listen: n script listeners
-- of one type added in one tick and removed in another (through other
-- QXFunction values over the same functions) take the same time per
-- listener at 4n as at n. A search of the live list per change, each
-- comparison asking the registry for both functions, grew with the square.

local CODE = QXEvent.CHANGE

-- The least seconds per listener of the two applying ticks, over three rounds.
local function perListener(n)
  local best
  for _ = 1, 3 do
    local dispatcher = QXEventDispatcher:createObj()
    local functions, handles = {}, {}
    for i = 1, n do
      functions[i] = function() end
      handles[i] = QXFunction(functions[i])
      dispatcher:addEventListener(CODE, handles[i])
    end
    local started = os.clock()
    test.advance(16)
    local spent = os.clock() - started
    assert(dispatcher:hasEventListener(CODE))
    for i = 1, n do
      handles[i] = QXFunction(functions[i])
      dispatcher:removeEventListener(CODE, handles[i])
    end
    started = os.clock()
    test.advance(16)
    spent = spent + os.clock() - started
    assert(not dispatcher:hasEventListener(CODE), "every listener removed")
    dispatcher:delete()
    test.advance(16)
    local each = spent / n
    best = best and math.min(best, each) or each
  end
  return best
end

local small, large = perListener(250), perListener(1000)
assert(large < 2.5 * small + 2e-6,
  string.format("%.2f us a listener at 250, %.2f us at 1000", small * 1e6, large * 1e6))
