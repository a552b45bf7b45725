-- The script lists: one family of operations, 0-based indices.

local strings = QXStringVector()
assert(strings:size() == 0 and strings:back() == nil and strings:front() == nil and strings:get(0) == nil)
strings:pop()
strings:push("a") strings:push("b") strings:push("c")
assert(strings:get(0) == "a" and strings:get(2) == "c" and strings:get(3) == nil and strings:get(-1) == nil)
assert(strings:back() == "c" and strings:front() == "a")
strings:insert(0, "x")
strings:insert(4, "y")
strings:erase(1)
local all = {}
for i = 0, strings:size() - 1 do all[#all + 1] = strings:get(i) end
assert(table.concat(all, ",") == "x,b,c,y", table.concat(all, ","))
assert(strings:get(1.9) == "b" and strings:get(-0.5) == "x", "indices truncate toward zero")
strings:push(nil)
assert(strings:back() == "", "nil is stored as an empty text")
strings:clear()
assert(strings:size() == 0)

local points = QXPointVector()
points:push(1, 2)
points:push(3, 4)
assert(points:size() == 2 and points:get(0) ~= nil and points:get(2) == nil)
assert(rawequal(points:front(), points:get(0)) and rawequal(points:back(), points:get(1)))
points:insert(0, 5, 6)
points:pop()
assert(points:size() == 2)
points:erase(0)
assert(points:size() == 1)

local types = QXTypeVector()
types:push(QXData.sType)
types:push(nil)
assert(types:size() == 2 and types:get(0) == QXData.sType and types:get(1) == nil)
assert(types:front() == QXData.sType and types:back() == nil)
types:insert(1, QXObject.sType)
assert(types:get(1) == QXObject.sType)
types:erase(0)
types:pop()
assert(types:size() == 1 and types:get(0) == QXObject.sType)

local props = QXTweenProp()
local data = QXData()
assert(props:push("alpha", 100, QXTween.TYPE_LINEAR) == "alpha", "push echoes the name")
assert(props:size() == 1)
props:insert(0, "x", 5, QXTween.TYPE_TARGET, data)
assert(props:get(0) ~= nil and props:get(2) == nil and rawequal(props:front(), props:get(0)))
props:erase(0)
props:pop()
assert(props:size() == 0 and props:back() == nil)
data:delete()

-- A prop read out of the list is the element inside it: every change that
-- can move or drop the elements makes it read as deleted.
local changes = {
  push = function(l) l:push("b", 1, QXTween.TYPE_LINEAR) end,
  insert = function(l) l:insert(0, "c", 1, QXTween.TYPE_LINEAR) end,
  erase = function(l) l:erase(0) end,
  pop = function(l) l:pop() end,
  clear = function(l) l:clear() end,
}
for name, change in pairs(changes) do
  props:push("a", 1, QXTween.TYPE_LINEAR)
  local first, last = props:get(0), props:back()
  assert(not tolua.isnull(first) and not tolua.isnull(last), name)
  change(props)
  assert(tolua.isnull(first) and tolua.isnull(last), name .. " leaves no prop read before it")
  assert(props:size() == 0 or not tolua.isnull(props:get(0)), name)
  props:clear()
end

-- new makes a list the collector leaves alone until the script hands it over.
local engineList = QXStringVector:new()
engineList:push("kept")
tolua.takeownership(engineList)
