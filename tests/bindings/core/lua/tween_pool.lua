-- The tween pool over many page-like cycles: targets whose tweens restart
-- the next from their completion, then the page goes (the tweens disposed
-- first, or the targets deleted first and the tweens stopping at their next
-- tick, or a tween's completion disposing another target's tween). Once the
-- pool has grown to what a cycle needs, the live animatables come back to
-- the same count after every cycle: no tween is lost outside the pool.

local function cycle(number)
  local targets, chains = {}, {}
  for i = 1, 4 do
    local target = QXData()
    targets[i] = target
    local go
    go = function()
      chains[i] = (chains[i] or 0) + 1
      -- The third way out: the first target's completion stops the
      -- second's tween, which may be completing in the same tick.
      if number % 3 == 2 and i == 1 and chains[i] > 2 then
        QXTween:disposeTween(targets[2])
      end
      QXTween:fromPool():start(target, nil, 0.02 + 0.016 * (i % 2), QXFunction(go))
    end
    go()
  end
  for _ = 1, 4 + number % 5 do
    test.advance(16)
  end
  if number % 3 == 1 then
    for _, target in ipairs(targets) do
      target:delete()
    end
  else
    for _, target in ipairs(targets) do
      QXTween:disposeTween(target)
      target:delete()
    end
  end
  -- Removals are applied at the next tick.
  test.advance(16)
  test.advance(16)
  for i = 1, 4 do
    assert(chains[i] and chains[i] >= 1, "each chain started")
  end
end

-- The pool grows while the first cycles run each way out (and each tick
-- phase); after that it only reuses.
for number = 1, 15 do
  cycle(number)
end
local settled = test.liveCount("QXAnimatable")
for number = 16, 75 do
  cycle(number)
  local now = test.liveCount("QXAnimatable")
  assert(now == settled, "cycle " .. number .. ": " .. now .. " live animatables, " .. settled .. " after the first")
end
