-- A node of a split octree that a script takes with getChildAt and deletes
-- leaves the tree that made it; the scene's delete frees it no second time.
-- Run: tools/sweep.sh --repro THIS_FILE
local nine = [[
V.octree = W.scene:getOctree()
for i = 1, 9 do
  local shape = QXShape3D:new()
  shape:drawAxisBox(QXVector3(-4, -4, 0), QXVector3(4, 4, 8))
  shape:setPosition(40 * i, 30 * (i % 3) + 20, 0)
  V.octree:addChild(shape)
end
V.node = nil
for i = 0, V.octree:numChildren() - 1 do
  local child = V.octree:getChildAt(i)
  -- Children come typed as display objects: the node is known by its type.
  if child:getType() == QXOctree.sType then V.node = child; break end
end
if not V.node then qxsweep.fail("the scene's octree did not split") end
]]
return {
  id = "known/octree_node_deleted",
  part = "scene",
  steps = {nine, "V.node:delete()", {frames = 2}, "W.scene:delete()", {frames = 2}},
}, {
  id = "known/octree_node_deleted, from a delayed call",
  part = "scene",
  steps = {
    nine,
    "QXScheduler:instance():delayCall(QXFunction(function() V.node:delete() end), 1)",
    {frames = 3},
    "W.scene:delete()",
    {frames = 2},
  },
}, {
  id = "known/octree_node_deleted, out of an emptied tree",
  part = "scene",
  steps = {nine, "V.octree:removeChildren(false)", "V.node:delete()", {frames = 2}, "W.scene:delete()", {frames = 2}},
}
