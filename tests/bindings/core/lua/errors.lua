-- The four error texts and the argument tests of the wrapper convention.

local function expectError(expected, f, ...)
  local ok, message = pcall(f, ...)
  assert(not ok, "call was expected to fail: " .. expected)
  assert(message == expected, "got [[" .. tostring(message) .. "]], expected [[" .. expected .. "]]")
end

local data = QXData()
local scheduler = QXScheduler:instance()
assert(scheduler ~= nil)

-- Wrong type, missing argument, surplus argument, unrelated object.
expectError("error in function 'setInt'.\n     argument #2 is 'boolean'; 'number' expected.\n",
            data.setInt, data, true)
expectError("error in function 'setInt'.\n     argument #2 is '[no object]'; 'number' expected.\n",
            data.setInt, data)
expectError("error in function 'getType'.\n     argument #2 is 'number'; '[no object]' expected.\n",
            data.getType, data, 1)
expectError("error in function 'setBoolean'.\n     argument #2 is 'number'; 'boolean' expected.\n",
            data.setBoolean, data, 1)
expectError("error in function 'setObject'.\n     argument #2 is 'QXScheduler'; 'QXObject' expected.\n",
            data.setObject, data, scheduler)
expectError("error in function 'getSpeed'.\n     argument #2 is 'number'; '[no object]' expected.\n",
            scheduler.getSpeed, scheduler, 1)
expectError("error in function 'getSpeed'.\n     argument #1 is 'QXData'; 'QXScheduler' expected.\n",
            scheduler.getSpeed, data)

-- nil self: the self error; a method through the class table with no object.
expectError("invalid 'self' in function 'getSpeed'", scheduler.getSpeed, nil)
expectError("invalid 'self' in function 'getType'", QXData.getType, nil)
-- The string is converted before the self test; it must not leak when the
-- error unwinds through the wrapper.
expectError("invalid 'self' in function 'setString'", QXData.setString, nil, "a text long enough to leave the small buffer")

-- Static functions: only the declaring class table passes position 1.
expectError("error in function 'instance'.\n     argument #1 is '[no object]'; 'QXScheduler' expected.\n",
            QXScheduler.instance)
expectError("error in function 'TYPE'.\n     argument #1 is 'class QXData'; 'QXObject' expected.\n",
            QXObject.TYPE, QXData, "QXData")
assert(QXObject:TYPE("QXData") == QXData.sType)

-- Variable assignment.
expectError("invalid type in variable assignment.\n     value is 'nil'; 'value' expected.\n",
            function() QXData.sType = nil end)
expectError("invalid type in variable assignment.\n     value is 'number'; 'QXObject::Type' expected.\n",
            function() QXData.sType = 3 end)

-- Conversions: numeric strings pass number tests; integers truncate toward
-- zero; floats round to single precision; numbers pass text tests.
data:setInt("12")
assert(data:getInt() == 12)
data:setInt(-2.7)
assert(data:getInt() == -2)
data:setInt(2.9)
assert(data:getInt() == 2)
data:setNumber(0.1)
assert(data:getNumber() ~= 0.1 and math.abs(data:getNumber() - 0.100000001490116) < 1e-15)
assert(data:setString(0.1) == "0.1", "setString echoes its text")
assert(data:getString() == "0.1")
data:setString(nil)
assert(data:getString() == "")
data:setBoolean(nil)
assert(data:getBoolean() == false)
data:setBoolean(true)
assert(data:getBoolean() == true)

-- QXFunction construction.
expectError("error in function 'new'.\n     argument #2 is 'nil'; 'value' expected.\n", QXFunction.new, QXFunction, nil)
expectError("error in function 'new'.\n     argument #2 is '[no object]'; '[not function]' expected.\n",
            QXFunction.new, QXFunction)
expectError("error in function 'new'.\n     argument #2 is 'table'; '[not function]' expected.\n",
            QXFunction.new_local, QXFunction, {})
expectError("error in function 'new'.\n     argument #3 is 'table'; 'string' expected.\n",
            QXFunction, function() end, {})
expectError("error in function 'new'.\n     argument #4 is 'number'; '[no object]' expected.\n",
            QXFunction, function() end, "", 4)

-- Scheduler calls take QXFunction values, not Lua functions.
expectError("error in function 'repeatCall'.\n     argument #2 is 'nil'; 'value' expected.\n",
            scheduler.repeatCall, scheduler, nil, 10)
expectError("error in function 'delayCall'.\n     argument #2 is 'function'; 'QXFunction' expected.\n",
            scheduler.delayCall, scheduler, function() end, 10)
expectError("error in function 'repeatCall'.\n     argument #4 is 'nil'; 'number' expected.\n",
            scheduler.repeatCall, scheduler, QXFunction(function() end), 10, nil)

-- Listener arguments reject nil with "value".
local dispatcher = QXEventDispatcher:createObj()
expectError("error in function 'addEventListener'.\n     argument #3 is 'nil'; 'value' expected.\n",
            dispatcher.addEventListener, dispatcher, QXEvent.COMPLETE, nil)
dispatcher:delete()
data:delete()
