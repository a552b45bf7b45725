-- A component's cell grid and title area are its own records: the skin
-- image and the title field it lets go of never free or keep them.
-- Run: tools/sweep.sh --repro THIS_FILE
local component = [[
V.c = QXComponent:new()
V.c:initWithEmpty()
V.c:setWidth(60); V.c:setHeight(20)
W.extra:addChild(V.c)
V.c:setBackground("images/ball.png")
V.skin = V.c:getBackground()
if not V.skin then qxsweep.fail("the component made no skin") end
V.points = QXPointVector(); V.points:push(1, 0); V.points:push(2, 0)
]]
return {
  -- Batch clips give the skin a grid of its own; the component's grid then
  -- takes its place, and the component's delete frees only its own.
  id = "known/component_records_shared, batch clips then size clips",
  part = "widgets",
  steps = {
    component,
    "V.skin:setBatchClips(3, V.points)",
    "V.c:setSizeClips('3,3,0,0')",
    {frames = 2},
    "V.c:setState(1)",
    "V.c:delete()",
    {frames = 2},
  },
}, {
  -- The skin's batch clips taken back free no grid the component holds.
  id = "known/component_records_shared, batch clips taken back",
  part = "widgets",
  steps = {
    component,
    "V.skin:setBatchClips(3, V.points)",
    "V.c:setSizeClips('3,3,0,0')",
    "V.skin:setBatchClips(0, nil)",
    "V.c:setState(2)",
    {frames = 2},
    "V.c:setSizeClips('')",
    "V.c:setState(1)",
    {frames = 2},
  },
}, {
  -- A skin a script retained outlives the component's dispose and delete.
  id = "known/component_records_shared, skin retained",
  part = "widgets",
  steps = {
    component,
    "V.c:setSizeGrid('2,2,2,2'); V.c:setSizeClips('2,2,0,0')",
    "V.skin:retain(); W.extra:addChild(V.skin)",
    "V.c:dispose()",
    "V.c:delete()",
    {frames = 3},
    "V.skin:setBatchClips(2, V.points); V.skin:setBatchClips(0, nil)",
    {frames = 2},
  },
}, {
  -- A title field the component let go of keeps its own copy of the title
  -- area: freeing the component's record leaves the field's layout whole.
  id = "known/component_records_shared, title let go",
  part = "widgets",
  steps = {
    component,
    "V.c:setTitleArea('3,3,3,3'); V.c:setTitleText('kept')",
    "V.title = V.c:getTitle(); V.title:retain(); W.extra:addChild(V.title)",
    "V.outer = QXTextField:new(); V.outer:setText('outer'); V.c:setOuterTitle(V.outer, 1, 1)",
    "V.c:setTitleArea('')",
    {frames = 2},
    "V.title:setText('again'); V.title:setAreaWidth(80)",
    {frames = 2},
    "V.c:setOuterTitle(nil); V.c:setTitleArea('4,4,4,4'); V.c:setTitleText('own')",
    "V.second = V.c:getTitle(); V.second:retain(); W.extra:addChild(V.second)",
    "V.c:delete()",
    {frames = 2},
    -- The component's own title goes with it (a retain keeps a value from
    -- the pools, not from its owner's delete); the one it let go of stays.
    "if not tolua.isnull(V.second) then V.second:setText('after') end; V.title:setText('after')",
    {frames = 2},
    "V.outer:delete()",
  },
}
