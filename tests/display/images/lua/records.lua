-- Values that point into an object keep its identity while it lives and
-- are cleared when it is freed.
local img = QXImage:new()
local colour = img:getColor()
assert(colour == img:getColor(), "the same value each time")
assert(test.addressOf(colour) ~= 0)
local added = img:getAddColor()
assert(test.addressOf(added) ~= 0 and added ~= colour)

local sprite = QXSprite:new()
sprite:setClipRect(1, 2, 3, 4)
local rect = sprite:getClipRect()
assert(test.addressOf(rect) ~= 0)
assert(rect == sprite:getClipRect())

test.engineDelete(img)
assert(test.addressOf(colour) == 0, "colour of a freed image is cleared")
assert(test.addressOf(added) == 0, "add colour of a freed image is cleared")
assert(test.addressOf(rect) ~= 0, "the sprite still lives")
sprite:delete()
assert(test.addressOf(rect) == 0, "clip rectangle of a freed sprite is cleared")

-- A new object at a freed address gets fresh values.
local again = QXImage:new()
assert(test.addressOf(again:getColor()) ~= 0)
again:delete()
