-- Clones that land inside the tree they copy, and the bound on what one
-- clone makes.

local root = test.root

local function components(top)
  local count, stack = 0, {top}
  while #stack > 0 do
    local node = table.remove(stack)
    count = count + 1
    for i = 0, node:numChildren() - 1 do
      stack[#stack + 1] = tolua.cast(node:getChildAt(i), "QXComponent")
    end
  end
  return count
end

-- A copy copies what the tree held when the call began, never itself: a
-- component cloned into itself doubles with each call, and one cloned into
-- its own child copies that child once, without the copy under it.
local cases = {
  {"into itself", function(top) return top end, {4, 8, 16, 32}},
  {"into its child", function(top) return tolua.cast(top:getChildAt(0), "QXComponent") end, {4, 8, 16, 32}},
  {"into its grandchild", function(top)
    local child = tolua.cast(top:getChildAt(0), "QXComponent")
    if child:numChildren() == 0 then child:addChild(QXComponent:new()) end
    return tolua.cast(child:getChildAt(0), "QXComponent")
  end, {6, 12, 24}},
}
for _, case in ipairs(cases) do
  local name, into, counts = case[1], case[2], case[3]
  local top = QXComponent:new()
  root:addChild(top)
  top:addChild(QXComponent:new())
  for call, expected in ipairs(counts) do
    local target = into(top)
    local copy = top:clone(target)
    assert(copy ~= nil and copy:getParent() == target, name)
    assert(components(top) == expected,
           string.format("%s, call %d: %d components, %d expected", name, call, components(top), expected))
  end
  top:removeFromParent(true)
end
test.advance()

-- Past the bound a clone is an error and makes nothing.
local wide = QXComponent:new()
for i = 1, 65536 do wide:addChild(QXComponent:new()) end
local holder = QXComponent:new()
local live = test.liveCount("QXComponent")
local ok, message = pcall(wide.clone, wide, holder)
assert(not ok and message == "clone: the copy would make more than 65536 components", tostring(message))
assert(holder:numChildren() == 0 and test.liveCount("QXComponent") == live)
wide:removeChildren(true)
wide:delete()
holder:delete()
test.advance()
