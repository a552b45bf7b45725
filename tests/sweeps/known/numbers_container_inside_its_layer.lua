-- A scene added as a child of its own water layer, a story of its own
-- effect layer (any index): the layers are the owner's parts, with no
-- parent link, so addChild saw no cycle, and the owner's dispose went
-- through the layer into itself until the stack ran out.
-- Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "known/numbers_container_inside_its_layer/story",
  part = "story",
  steps = {
    "W.story:getEffectLayer():addChild(W.story, 0/0)",
    {frames = 2},
    "W.story:dispose()",
    {frames = 2},
  },
}, {
  id = "known/numbers_container_inside_its_layer/scene",
  part = "scene",
  steps = {
    "W.scene:getWaterLayer():addChild(W.scene, 0)",
    {frames = 2},
    "W.scene:dispose()",
    {frames = 2},
  },
}
