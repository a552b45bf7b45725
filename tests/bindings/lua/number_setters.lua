-- The per-frame number setters (position, scale, rotation) of display
-- objects: through a method call and through the function looked up once,
-- on every kind of display object, they set the value; every argument the
-- full checks refuse still raises the same error, also after the same
-- setter was answered quickly for the same class.

local image, sprite = QXImage:new(), QXSprite()
local setX = QXDisplayObject.setPositionX

-- {setter, getter}
local pairsToCheck = {
  {"setPositionX", "getPositionX"}, {"setPositionY", "getPositionY"},
  {"setScaleX", "getScaleX"}, {"setScaleY", "getScaleY"},
  {"setRotationZ", "getRotationZ"},
}
for _, object in ipairs({image, sprite}) do
  for round = 1, 3 do
    for _, row in ipairs(pairsToCheck) do
      object[row[1]](object, round * 2)
      assert(object[row[2]](object) == round * 2, row[1] .. " round " .. round)
      QXDisplayObject[row[1]](object, round + 0.5)
      assert(object[row[2]](object) == round + 0.5, row[1] .. " looked up once")
    end
  end
end
-- A string that reads as a number is taken as before.
setX(image, "7")
assert(image:getPositionX() == 7, "numeric string")
-- Numbers out of a float's range saturate as every number argument does.
setX(image, 1e300)
assert(image:getPositionX() == image:getPositionX() and image:getPositionX() > 1e38, "saturates")

local function errorOf(f)
  local ok, message = pcall(f)
  assert(not ok, "no error")
  return message
end

-- {what, arguments}: each refused, the error naming the function and the
-- argument; the same call raises the same message every time.
local refused = {
  {"a table as self", function() setX({}, 1) end},
  {"a matrix as self", function() setX(QXMatrix3D(), 1) end},
  {"nil as self", function() setX(nil, 1) end},
  {"a word", function() setX(image, "left") end},
  {"no number", function() setX(image) end},
  {"an extra argument", function() setX(image, 1, 2) end},
  {"a boolean", function() sprite:setPositionX(true) end},
}
for _, row in ipairs(refused) do
  local first = errorOf(row[2])
  assert(string.find(first, "setPositionX", 1, true), row[1] .. ": " .. first)
  setX(image, 1)
  sprite:setPositionX(1)
  local again = errorOf(row[2])
  assert(again == first, row[1] .. ": " .. first .. " then " .. again)
  print(row[1] .. ": " .. first)
end

-- A deleted object: its value stays, calls through it raise.
local gone = QXImage:new()
setX(gone, 3)
gone:delete()
local message = errorOf(function() setX(gone, 4) end)
assert(string.find(message, "setPositionX", 1, true), message)
assert(errorOf(function() gone:setPositionX(4) end) ~= nil, "a method call through it")
print("deleted: " .. message)
image:delete()
