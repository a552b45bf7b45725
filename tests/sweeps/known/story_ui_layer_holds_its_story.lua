-- A story's UI layer is a part the story owns outside its children. A
-- script adds the story under its own UI layer, then disposes the story:
-- the story lets its UI layer go, whose children's dispose reaches the
-- story again. The walk that meets itself ends there instead of recursing
-- until the stack runs out.
-- Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "inherited-members/story/QXComponent/QXDisplayContainer.addChild #2",
  part = "story",
  steps = {
    [[V.o1 = W.story]],
    [[V.o2 = V.o1:getUILayer()]],
    [[V.o2:addChild(W.story, 0)]],
    {frames = 2},
    [[V.o1:dispose()]],
    {frames = 2},
  },
}
