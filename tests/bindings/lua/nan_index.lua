-- An index that is NaN names no element: lookups answer nil (0 for a matrix
-- element) and changes by index do nothing, where a saturated NaN (0) would
-- pick the first element. Other indices truncate as before.

local nan, inf = 0 / 0, math.huge

local m = QXMatrix3D()
m:setRawData(2, 7)
local frustum = QXFrustum()
local container = QXDisplayContainer()
local first, second = QXSprite(), QXSprite()
container:addChild(first)
container:addChild(second)
local objects = QXObjectVector()
objects:push(first)
objects:push(second)
local types = QXTypeVector()
types:push(QXSprite.sType)
local points = QXPointVector()
points:push(1, 2)
local texts = QXStringVector()
texts:push("a")
local props = QXTweenProp()
props:push("x", 1, 0)

-- {what, lookup(i), what it answers for index 0, for a non-index}
local lookups = {
  {"getRawData", function(i) return m:getRawData(i) end, 1, 0},
  {"plane", function(i) return frustum:plane(i) ~= nil end, true, false},
  {"getChildAt", function(i) return container:getChildAt(i) end, first, nil},
  {"QXObjectVector get", function(i) return objects:get(i) end, first, nil},
  {"QXTypeVector get", function(i) return types:get(i) end, QXSprite.sType, nil},
  {"QXPointVector get", function(i) return points:get(i) ~= nil end, true, false},
  {"QXStringVector get", function(i) return texts:get(i) end, "a", nil},
  {"QXTweenProp get", function(i) return props:get(i) ~= nil end, true, false},
}
for _, row in ipairs(lookups) do
  assert(row[2](0) == row[3], row[1] .. "(0)")
  assert(row[2](0.9) == row[3], row[1] .. "(0.9) truncates to 0")
  for _, bad in ipairs({nan, -nan, inf, -inf}) do
    assert(row[2](bad) == row[4], row[1] .. "(" .. tostring(bad) .. ") answered " .. tostring(row[2](bad)))
  end
end
assert(m:getRawData(2.9) == 7, "2.9 reads element 2")

-- Changes at an index: a NaN index changes nothing.
m:setRawData(nan, 5)
assert(m:getRawData(0) == 1, "setRawData(NaN) wrote element 0")
container:removeChildAt(nan)
assert(container:numChildren() == 2 and container:getChildAt(0) == first, "removeChildAt(NaN) removed a child")
objects:erase(nan)
texts:erase(nan)
points:erase(nan)
types:erase(nan)
props:erase(nan)
assert(objects:size() == 2 and texts:size() == 1 and points:size() == 1 and types:size() == 1 and props:size() == 1,
       "erase(NaN) removed an element")
container:removeChildAt(0)
assert(container:numChildren() == 1 and container:getChildAt(0) == second, "removeChildAt(0) still removes")

-- Children added to a container belong to the tree; these leave it here.
container:removeChildren()
first:delete()
second:delete()
objects:delete()
