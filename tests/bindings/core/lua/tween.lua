-- Overload fall-through of QXTween.start: the last registered overload is
-- tried first, and only the first reports.

local function expectError(expected, f, ...)
  local ok, message = pcall(f, ...)
  assert(not ok and message == expected, "got [[" .. tostring(message) .. "]], expected [[" .. expected .. "]]")
end

local tween = QXTween()
local props = QXTweenProp and nil
local target = QXData()

-- Four arguments with nil callback: the third and second overloads fail
-- ("value"), the first reports at position 5 with "[no object]".
expectError("error in function 'start'.\n     argument #5 is 'nil'; '[no object]' expected.\n",
            tween.start, tween, target, props, 1, nil)
-- Wrong type in the shared part: reported by the first overload.
expectError("error in function 'start'.\n     argument #4 is 'string'; 'number' expected.\n",
            tween.start, tween, target, props, "x")
-- Too many arguments for any overload.
expectError("error in function 'start'.\n     argument #5 is 'QXFunction'; '[no object]' expected.\n",
            tween.start, tween, target, props, 1, QXFunction(function() end), QXFunction(function() end), nil, 1)

-- Four arguments with a QXFunction: served by the second overload.
local completed = false
tween:start(target, props, 0.05, QXFunction(function() completed = true end))
for _ = 1, 10 do test.advance(16) end
assert(completed, "the completion callback of the second overload ran")

-- Six arguments: the third overload, with both callbacks and the data tag.
local updates = 0
tween:start(target, props, 0.03, QXFunction(function() end), QXFunction(function() updates = updates + 1 end), nil)
for _ = 1, 5 do test.advance(16) end
assert(updates > 0, "the update callback of the third overload ran")

-- A nil self is reported by the overload that converted it.
expectError("invalid 'self' in function 'start'", QXTween.start, nil, target, props, 1)

-- Pool functions are statics of the class table.
local pooled = QXTween:fromPool()
assert(pooled ~= nil)
QXTween:pushPool(pooled)
QXTween:disposeTween(target)
target:delete()
