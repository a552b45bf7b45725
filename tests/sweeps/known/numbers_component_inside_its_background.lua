-- A layout added as a child of its own background image (any index): the
-- background has no parent, only its component as holder, so the walk up
-- for a cycle did not see the layout, and its dispose then went through
-- the background into itself until the stack ran out.
-- Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "known/numbers_component_inside_its_background",
  part = "widgets",
  steps = {
    "V.back = W.layout:getBackground()",
    "V.before = V.back:numChildren(); V.back:addChild(W.layout, 0/0)",
    "if V.back:numChildren() ~= V.before then sweep.fault('a layout was added inside its own background') end",
    "V.back:addChild(W.layout, 0)",
    {frames = 2},
    "W.layout:dispose()",
    {frames = 2},
  },
}
