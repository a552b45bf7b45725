-- A layout's title is a part the layout owns outside its children. A
-- script adds the layout itself under its title, then disposes the layout:
-- the title's dispose walks its children into the layout, whose dispose
-- reaches the title again. The walk that meets itself ends there instead
-- of recursing until the stack runs out.
-- Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "inherited-members/widgets/QXTextField/QXDisplayContainer.addChild #2",
  part = "widgets",
  steps = {
    [[V.o1 = W.layout]],
    [[V.o2 = V.o1:getTitle()]],
    [[V.x = V.o2]],
    [[V.x:addChild(W.layout, 0/0)]],
    {frames = 1},
    [[W.layout:setLayout('ui/widgets.xml')]],
    [[V.o1:dispose()]],
    {frames = 2},
  },
}
