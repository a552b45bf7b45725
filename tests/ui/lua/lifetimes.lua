-- Frees from inside a widget's own listeners. For each widget and each of
-- its events, every freeing or replacing function the widget offers (its
-- delete and dispose, its parent's, its parts', and its own members that
-- let go of or make again what it holds) is called once from a listener of
-- that event, while the engine is still inside the widget; then frames are
-- drawn and the pointer presses, moves over and wheels the place where the
-- widget was. The sanitizers watch for any touch of what was freed; the
-- asserts, that every listener ran and that what is left is whole.

-- The global sweep names the parts to run ("document" and widget kinds),
-- so that the runs can be shared out among tests.
local wanted = {}
for name in string.gmatch(sweep or "", "%S+") do
  wanted[name] = true
end

local root = test.root
local assets = QXAssets:instance()
local CLICK, DOWN, UP, MOVE, WHEEL = QXMouseEvent.CLICK, QXMouseEvent.MOUSE_DOWN, QXMouseEvent.MOUSE_UP,
    QXMouseEvent.MOUSE_MOVE, QXMouseEvent.MOUSE_WHEEL

local PANEL = '<component name="panel" width="100" height="60">' ..
    '<component name="ok" type="checkbox" width="40" height="20" text="OK"/></component>'

local function sized(widget, w, h)
  widget:setPositionX(10)
  widget:setPositionY(10)
  widget:setWidth(w)
  widget:setHeight(h)
  return widget
end

local function boxes(parent, n)
  for i = 1, n do
    local item = QXCheckBox:new()
    item:setName("item" .. i)
    item:setHeight(20)
    item:setTitleText("item " .. i)
    parent:addItem(item)
  end
end

-- Widget builders: each adds one widget to holder and answers it.
local build = {}
function build.checkbox(holder)
  local w = sized(QXCheckBox:new(), 60, 20)
  holder:addChild(w)
  w:setTitleText("box")
  return w
end
function build.list(holder)
  local w = sized(QXList:new(), 100, 60)
  w:initWithEmpty()
  holder:addChild(w)
  boxes(w, 6)
  return w
end
function build.tree(holder)
  local w = sized(QXListItem:new(), 100, 20)
  w:initWithEmpty()
  holder:addChild(w)
  boxes(w, 2)
  return w
end
function build.combo(holder)
  local w = sized(QXCombo:new(), 100, 20)
  w:initWithEmpty()
  holder:addChild(w)
  w:getList():setHeight(60)
  boxes(w:getList(), 3)
  return w
end
function build.bar(holder)
  local w = sized(QXScroll:new(), 100, 16)
  w:initWithEmpty()
  holder:addChild(w)
  for _, part in ipairs({w:getDecrease(), w:getIncrease(), w:getTrack()}) do
    part:setWidth(16)
    part:setHeight(16)
  end
  return w
end
function build.view(holder)
  local w = sized(QXView:new(), 100, 60)
  w:initWithEmpty()
  holder:addChild(w)
  for i = 1, 4 do
    local piece = QXComponent:new()
    piece:setPositionY((i - 1) * 30)
    piece:setWidth(80)
    piece:setHeight(30)
    w:addContent(piece)
  end
  return w
end
function build.tab(holder)
  local w = sized(QXTab:new(), 100, 60)
  holder:addChild(w)
  w:initWithEmpty()
  local button = QXCheckBox:new()
  button:setName("btn_2")
  button:setWidth(30)
  button:setHeight(20)
  w:addTabBtn(button)
  local page = QXComponent:new()
  page:setName("cont_2")
  w:addTabCont(page)
  w:getTabBtn(0):setWidth(30)
  w:getTabBtn(0):setHeight(20)
  w:setDirection(QXTab.DIRECTION_BOTTOM)
  return w
end
function build.layout(holder)
  local w = QXLayout:new()
  holder:addChild(w)
  return w
end
function build.area(holder)
  local w = sized(QXTextArea:new(), 120, 80)
  w:initWithEmpty()
  holder:addChild(w)
  w:setUseSliceTitles(true)
  return w
end
function build.rich(holder)
  local w = sized(QXRichTextField:new(), 300, 30)
  holder:addChild(w)
  -- The link runs' fields share the title area.
  w:setTitleArea("0,1,0,1")
  w:setTitleText("#lcFF0000:a,AAAA#L and #lc00FF00:b,BBBB#L")
  return w
end

-- What makes each event happen, after one frame has placed everything.
local scenarios = {
  {"checkbox", QXUIEvent.CHANGE, function() test.click(20, 20) end},
  {"checkbox", DOWN, function() test.click(20, 20) end},
  {"checkbox", CLICK, function() test.click(20, 20) end},
  {"checkbox", UP, function() test.click(20, 20) end},
  {"checkbox", QXEvent.RESIZE, function(w) w:setWidth(70) test.frame() end},
  {"list", QXUIEvent.CHANGE, function() test.click(20, 35) end},
  {"list", WHEEL, function() test.mouse(MOVE, 30, 30) test.mouse(WHEEL, 30, 30) end},
  {"list", QXEvent.RESIZE, function(w) w:setHeight(70) test.frame() end},
  {"tree", QXUIEvent.EXPAND, function(w) w:setExpanded(true) end},
  {"tree", QXUIEvent.CHANGE, function() test.click(60, 20) end},
  {"combo", QXUIEvent.CHANGE, function() test.click(20, 20) end},
  {"combo", QXUIEvent.CHANGE_TXT, function() test.click(20, 20) test.frame() test.click(40, 55) end},
  {"combo", UP, function() test.click(20, 20) end},
  {"bar", QXUIEvent.CHANGE, function(w) w:setCurrVal(50) end},
  {"bar", QXUIEvent.CHANGE, function() test.click(18, 15) end},
  {"view", QXUIEvent.CHANGE, function(w) w:getVScroll():setPercent(0.2) end},
  {"view", WHEEL, function() test.mouse(MOVE, 30, 30) test.mouse(WHEEL, 30, 30) end},
  {"view", DOWN, function() test.click(30, 30) end},
  {"tab", QXUIEvent.CHANGE, function(w) w:setSelectIndex(1) end},
  {"tab", QXUIEvent.CHANGE, function(w)
    local btns, button = w:getBtns(), w:getTabBtn(1)
    test.click(15 + btns:getPositionX() + button:getPositionX(), 15 + btns:getPositionY() + button:getPositionY())
  end},
  {"layout", QXObjEvent.OBJ_INITED, function(w) w:setLayout("ui/panel.xml") end},
  {"layout", QXEvent.RESIZE, function(w) w:setLayout("ui/panel.xml") end},
  {"area", QXKeyboardEvent.KEY_CODE, function(w) w:setSliceTitles(string.rep("line\n", 130)) end},
  {"area", QXEvent.RESIZE, function(w) w:setSliceTitles(string.rep("line\n", 130)) w:setWidth(140) test.frame() end},
  {"area", DOWN, function(w) w:setSliceTitles(string.rep("line\n", 130)) test.frame() test.click(30, 30) end},
  {"rich", QXUIEvent.LINK_OVER, function() test.mouse(MOVE, 9 * 6 + 20, 20) end},
  {"rich", QXUIEvent.LINK_DOWN, function() test.click(9 * 6 + 20, 20) end},
}

local function part(w, getter, ...)
  local get = w[getter]
  return get and get(w, ...) or nil
end
local function deleted(object)
  if object and not tolua.isnull(object) then
    object:delete()
  end
end

-- The freeing and replacing functions, each given the widget and its holder.
local actions = {
  {"delete", function(w) w:delete() end},
  {"dispose", function(w) w:dispose() end},
  {"holder deleted", function(w, holder) holder:delete() end},
  {"holder disposed", function(w, holder) holder:dispose() end},
  {"taken out and disposed", function(w, holder) holder:removeChild(w, true) end},
  {"holder cleared", function(w, holder) holder:removeChildren(true) end},
  {"children disposed", function(w) w:removeChildren(true) end},
  {"skin deleted", function(w) deleted(w:getBackground()) end},
  {"title deleted", function(w) deleted(w:getTitle()) end},
  {"outer title", function(w) w:setOuterTitle(QXTextField()) end},
  {"cloned", function(w, holder) w:clone(holder) end},
  {"built again", function(w) w:initWithEmpty() end},
  {"parts bound again", function(w) w:checkChildComps() end},
  {"grids cleared", function(w)
    w:setSizeGrid("1,1,1,1")
    w:setSizeGrid("")
    w:setSizeClips("")
    w:setContentArea("")
    w:setTitleArea("")
  end},
  {"focus released", function() QXTextInput:releaseTextInput() end},
  {"items disposed", function(w)
    if tolua.type(w) == "QXListItem" then
      w:removeAllItems()
    elseif w.removeAllItems then
      w:removeAllItems(true)
    end
    if w.getList and w:getList() then w:getList():removeAllItems(true) end
  end},
  {"first item disposed", function(w)
    if w.getItem and w:getItem(0) then w:removeItem(nil, 0, true) end
  end},
  {"parts deleted", function(w)
    for _, getter in ipairs({"getList", "getContent", "getVScroll", "getHScroll", "getSign", "getTrack",
                             "getIncrease", "getDecrease", "getBtns", "getConts"}) do
      deleted(part(w, getter))
    end
  end},
  {"parts taken away", function(w)
    for _, setter in ipairs({"setList", "setContent", "setVScroll", "setHScroll", "setSign", "setTrack",
                             "setIncrease", "setDecrease", "setBtns", "setConts"}) do
      if w[setter] then w[setter](w, nil) end
    end
  end},
  {"tab pages deleted", function(w)
    if w.getTabBtn then
      deleted(w:getTabBtn(0))
      deleted(w:getTabCont(1))
      w:removeTabBtn(nil, 0)
    end
  end},
  {"text made again", function(w)
    if w.setSliceTitles then
      w:setSliceTitles("one\ntwo")
      w:setSliceFont("Arial,14")
    end
  end},
  {"links let go", function(w)
    if w.releaseLinkRect then w:releaseLinkRect() end
  end},
  {"document removed", function() assets:removeResource("ui/panel.xml") end},
  {"document deleted", function() deleted(assets:getXML("ui/panel.xml")) end},
  {"layout replaced", function(w)
    if w.setLayout then
      w:setLayout("")
      w:setLayout("ui/panel.xml")
    end
  end},
}

-- Every container under root lists its children as their parent.
local function whole(container, depth)
  for i = 0, container:numChildren() - 1 do
    local child = container:getChildAt(i)
    assert(child:getParent() == container, "a child whose parent is elsewhere")
    if depth < 20 and child:isTypeAs(QXDisplayContainer.sType) then
      whole(tolua.cast(child, "QXDisplayContainer"), depth + 1)
    end
  end
end

-- A layout whose document goes from a RESIZE listener in the middle of the
-- read (taken from the asset queue, or deleted): the read never touches
-- the freed tree, and the layout is inited only with all its children.
for _, free in ipairs(not wanted.document and {} or {
  function() assets:removeResource("ui/panel.xml") end,
  function() assets:getXML("ui/panel.xml"):delete() end,
}) do
  test.cache("ui/panel.xml", PANEL)
  local layout = QXLayout:new()
  root:addChild(layout)
  local inited, freed = 0, false
  layout:addEventListener(QXObjEvent.OBJ_INITED, QXFunction(function() inited = inited + 1 end))
  layout:addEventListener(QXEvent.RESIZE, QXFunction(function()
    if not freed then
      freed = true
      free()
    end
  end))
  test.advance()
  layout:setLayout("ui/panel.xml")
  assert(freed, "the RESIZE listener ran")
  if layout:isInited() then
    assert(inited == 1 and layout:findComponent("ok"), "inited without its children")
  else
    assert(inited == 0, "OBJ_INITED from a read that stopped")
  end
  test.frame()
  test.advance()
  root:removeChildren(true)
  test.advance()
end

-- Everything in a tree, to free at the end of a run what a delete left
-- loose (a deleted container's children stay alive, detached).
local function gather(object, into)
  if object and not tolua.isnull(object) then
    into[#into + 1] = object
    if object:isTypeAs(QXDisplayContainer.sType) then
      local container = tolua.cast(object, "QXDisplayContainer")
      for i = 0, container:numChildren() - 1 do
        gather(container:getChildAt(i), into)
      end
    end
  end
  return into
end

local KINDS = {"QXComponent", "QXCheckBox", "QXList", "QXView", "QXScroll", "QXProgress", "QXCombo", "QXListItem",
               "QXTab", "QXLayout", "QXTextArea", "QXTextInput", "QXRichTextField", "QXTextField", "QXImage"}
local function live()
  local total = 0
  for _, kind in ipairs(KINDS) do
    total = total + test.liveCount(kind)
  end
  return total
end

-- The focus's caret is the process's own, made at the first focus: made
-- here, before anything is counted.
do
  local input = QXTextArea:new()
  root:addChild(input)
  input:setTextInput(0)
  QXTextInput:releaseTextInput()
  root:removeChildren(true)
  test.advance()
end

local runs, expected = 0, 0
for _, scenario in ipairs(scenarios) do
  local kind, event, fire = scenario[1], scenario[2], scenario[3]
  expected = expected + (wanted[kind] and #actions or 0)
  for _, action in ipairs(wanted[kind] and actions or {}) do
    local what = kind .. " " .. event .. " " .. action[1]
    collectgarbage()
    test.advance()
    local before = live()
    test.cache("ui/panel.xml", PANEL)
    local holder = QXComponent:new()
    holder:setWidth(400)
    holder:setHeight(400)
    root:addChild(holder)
    local w = build[kind](holder)
    test.frame()
    test.advance()
    local known = gather(holder, {})
    local ran, failure = false, nil
    w:addEventListener(event, QXFunction(function()
      if ran then
        return
      end
      ran = true
      -- What the event made so far (a layout's children) is freed with the
      -- rest, whatever the action leaves loose.
      gather(holder, known)
      local ok, message = pcall(action[2], w, holder)
      failure = not ok and message or nil
    end))
    test.advance()
    fire(w)
    assert(ran, what .. ": the listener never ran")
    assert(not failure, what .. ": " .. tostring(failure))
    for _ = 1, 2 do
      test.frame()
      test.advance()
      test.mouse(MOVE, 30, 30)
      test.click(30, 30)
      test.click(20, 20)
      test.mouse(WHEEL, 30, 30)
      test.mouse(DOWN, 390, 390)
      test.mouse(UP, 390, 390)
    end
    test.frame()
    whole(root, 0)
    QXTextInput:releaseTextInput()
    gather(holder, known)
    gather(w, known)
    root:removeChildren(true)
    for _, object in ipairs(known) do
      if not tolua.isnull(object) and object:getParent() == nil then
        object:dispose()
      end
    end
    test.advance()
    assert(root:numChildren() == 0, what .. ": something came back to the root")
    collectgarbage()
    test.advance()
    assert(live() == before, what .. ": " .. (live() - before) .. " widgets left behind")
    runs = runs + 1
  end
end
assert(runs == expected and (expected > 0 or wanted.document), "nothing was swept")
