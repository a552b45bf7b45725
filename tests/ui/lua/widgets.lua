-- The widgets' script API: components, layouts, the UI manager and text
-- fields, with the error texts of the wrapper convention.

local function expectError(expected, f, ...)
  local ok, message = pcall(f, ...)
  assert(not ok, "call was expected to fail: " .. expected)
  assert(message == expected, "got [[" .. tostring(message) .. "]], expected [[" .. expected .. "]]")
end

local root = test.root
assert(QXComponent.STATE_PRESSED == 2 and QXAlignType.CENTER == 8)

-- A button with a title, routed by the manager.
local button = QXComponent:new()
button:setName("button")
button:setWidth(80)
button:setHeight(24)
button:setPositionX(10)
button:setPositionY(10)
assert(button:setTitleText("OK") == "OK")
button:setTitleAlign(QXAlignType.CENTER)
root:addChild(button)
assert(button:getTitle():getText() == "OK")
assert(button:getOuterTitle() == false)
assert(button:getLoadPriority() == 0)
assert(button:getLayout() == nil)
assert(button:setFrameUrls("ui/fx") == "ui/fx")
assert(button:setStateSkin("ui/b.png") == "ui/b.png")
assert(button.mSkinNormal == "ui/b.png")

local seen = {}
local function record(event)
  seen[#seen + 1] = event:getType()
end
for _, code in ipairs({QXMouseEvent.MOUSE_DOWN, QXMouseEvent.CLICK, QXMouseEvent.MOUSE_UP}) do
  button:addEventListener(code, QXFunction(record, "QXMouseEvent"))
end
test.click(20, 20)
assert(table.concat(seen, ",") == "105,103,106", table.concat(seen, ","))
assert(QXUIManager.sTouchComp == button)
QXUIManager.sTouchComp = nil
assert(QXUIManager.sTouchComp == nil)

-- Cloning: in no container, or appended to the parent given.
local copy = button:clone()
assert(copy:getParent() == nil and copy:getTitleText() == "OK")
copy:delete()
local panel = QXComponent:new()
root:addChild(panel)
local child = button:clone(panel)
assert(child:getParent() == panel and panel:numChildren() == 1)
expectError("error in function 'clone'.\n     argument #2 is 'QXSprite'; 'QXComponent' expected.\n",
            button.clone, button, root)
assert(button:findComponent("nothing") == nil)

-- Integers saturate and truncate.
button:setTitleAlign(2.9)
assert(button:getTitleAlign() == 2)
button:setState(1e300)
button:setState(-0.5)
assert(button:getState() == 0)
-- Frame numbers count on past an int; a rate too slow for a timer's
-- interval waits as long as one can.
local frames = QXComponent()
frames:setFrameUrls("f", 1e30, 2)
frames:setFrameRate(1e-30, 1)
assert(frames:getBackground():getResUrl() == "f2147483648.png", frames:getBackground():getResUrl())
frames:setFrameRate(0)
-- A frame list holds at most 65536 URLs: a count past it is an error and
-- changes nothing.
for _, count in ipairs({65537, 1e9}) do
  local ok, message = pcall(frames.setFrameUrls, frames, "g", 0, count)
  assert(not ok and message == string.format("setFrameUrls: %d frames is more than a frame list holds (65536)", count),
         message)
end
frames:setFrameRate(0, 0)
assert(frames:getBackground():getResUrl() == "f2147483647.png", frames:getBackground():getResUrl())
assert(frames:setFrameUrls("g", 0, 65536) == "g")
frames:setFrameRate(0, 65535)
assert(frames:getBackground():getResUrl() == "g65535.png", frames:getBackground():getResUrl())
frames:setFrameRate(0)

-- A text field of its own.
local field = QXTextField()
assert(field:setText("abc") == "abc")
field:setTextAlign(QXAlignType.CENTER)
assert(field:getTextAlign() == 8)
assert(field:setTextFont("Arial", 14, true) == "Arial")
field:updateImage(true)
field:setAreaWidth(100)
QXTextField.sSelectIndex = 3
assert(QXTextField.sSelectIndex == 3)
expectError("invalid type in variable assignment.\n     value is 'string'; 'number' expected.\n",
            function() QXTextField.sSelectIndex = "x" end)
root:addChild(field)

-- A layout from a document the asset queue holds.
local layout = QXLayout()
assert(layout:isInited() == false)
local inited = 0
layout:addEventListener(QXObjEvent.OBJ_INITED, QXFunction(function() inited = inited + 1 end))
root:addChild(layout)
layout:setResUrl("ui/cached.xml")
layout:setLayout("ui/cached.xml")
assert(inited == 0 and not layout:isInited())
layout:setResUrl("")
assert(layout:setLayout("ui/cached.xml") == "ui/cached.xml")
assert(inited == 1 and layout:isInited())
assert(layout:findComponent("ok") ~= nil)
assert(layout:findComponent("ok"):getLayout() == layout)

-- The error texts.
expectError("error in function 'setTitleAlign'.\n     argument #3 is 'number'; '[no object]' expected.\n",
            button.setTitleAlign, button, 1, 2)
expectError("error in function 'setTitleAlign'.\n     argument #1 is '[no object]'; 'QXComponent' expected.\n",
            button.setTitleAlign)
expectError("invalid 'self' in function 'setTitleAlign'", button.setTitleAlign, nil, 1)
expectError("invalid 'self' in accessing variable 'mRelX'", function() return QXComponent.mRelX end)
expectError("error in function 'setTitleAlign'.\n     argument #2 is 'nil'; 'number' expected.\n",
            button.setTitleAlign, button, nil)
expectError("error in function 'setGrayDisable'.\n     argument #2 is 'number'; 'boolean' expected.\n",
            button.setGrayDisable, button, 1)
expectError("error in function 'setLayout'.\n     argument #1 is 'QXComponent'; 'QXLayout' expected.\n",
            layout.setLayout, button, "x")
expectError("error in function 'init'.\n     argument #2 is 'nil'; 'QXDisplayContainer' expected.\n",
            QXUIManager.init, QXUIManager, nil)
-- Numbers pass as text, numeric strings as numbers.
button:setTitleText(12)
assert(button:getTitleText() == "12")
button:setTitleAlign("4")
assert(button:getTitleAlign() == 4)

-- A widget made by the call form belongs to the tree once added: the
-- collector leaves it alone, and the tree draws it.
do
  local owned = QXComponent()
  owned:setName("owned")
  owned:setTitleText("kept")
  root:addChild(owned)
end
collectgarbage("collect")
collectgarbage("collect")
assert(root:getChild("owned") ~= nil)
test.frame()
-- One not added is collected.
local before = test.liveCount("QXComponent")
do
  local loose = QXComponent()
  assert(test.liveCount("QXComponent") == before + 1)
end
collectgarbage("collect")
collectgarbage("collect")
assert(test.liveCount("QXComponent") == before)

-- A RESIZE listener may delete its component while the tree draws; the
-- draw goes on with the components after it.
local doomed = QXComponent:new()
doomed:setWidth(40)
root:addChild(doomed)
local after = QXComponent:new()
root:addChild(after)
test.frame()
doomed:addEventListener(QXEvent.RESIZE, QXFunction(function() doomed:delete() end))
doomed:setWidth(50)
local resized = false
after:addEventListener(QXEvent.RESIZE, QXFunction(function() resized = true end))
after:setWidth(30)
test.frame()
assert(resized, "the draw went on after the deleted component")
assert(after:getWidth() == 30)
after:delete()

-- Components that send themselves to the back on every layout and ask for
-- another: each frame lays each out once and ends. (Past 100 layouts the
-- listeners stop moving, so a walk without end shows as a count.)
local holder = QXSprite:new()
root:addChild(holder)
local layouts = 0
local backs = {}
for i = 1, 2 do
  local c = QXComponent:new()
  c:setName("back" .. i)
  holder:addChild(c)
  c:addEventListener(QXEvent.RESIZE, QXFunction(function()
    layouts = layouts + 1
    if layouts <= 100 then
      c:removeFromParent(false)
      holder:addChild(c, 0)
    end
    c:setRelSize(0, 0)
  end))
  c:setWidth(10)
  backs[i] = c
end
for frame = 1, 2 do
  layouts = 0
  test.frame()
  assert(layouts == 2, "layouts in frame " .. frame .. ": " .. layouts)
end
assert(holder:numChildren() == 2)
holder:removeFromParent(false)
for _, c in ipairs(backs) do c:delete() end
holder:delete()

-- A row a script deletes leaves its list and its tree item at once, also
-- from a listener (while the engine is inside a call, the row's memory
-- waits for the frame's end): the indices close up before the next call.
local list = QXList:new()
list:initWithEmpty()
root:addChild(list)
local tree = QXListItem:new()
root:addChild(tree)
local rows, children = {}, {}
for i = 1, 4 do
  rows[i] = QXCheckBox:new()
  rows[i]:setName("r" .. i)
  list:addItem(rows[i])
  children[i] = QXCheckBox:new()
  children[i]:setName("c" .. i)
  tree:addItem(children[i])
end
local heard
list:addEventListener(QXUIEvent.CHANGE, QXFunction(function()
  if heard then return end
  rows[2]:delete()
  children[2]:delete()
  heard = {}
  list:setSelectItemIndex(1)
  local selected = list:getSelectItem()
  heard.selected = selected and selected:getName() or "none"
  heard.index = list:getSelectItemIndex()
  heard.count, heard.third = list:numItems(), list:getItem(2):getName()
  -- The tree item's third child is c4 now.
  tree:removeItem(nil, 2)
  heard.kept, heard.taken = children[3]:getParent() == tree, children[4]:getParent() == nil
end))
rows[1]:setSelected(true)
assert(heard, "the list passed its row's selection on")
assert(heard.count == 3 and heard.third == "r4", heard.count .. " " .. heard.third)
assert(heard.selected == "r3" and heard.index == 1, heard.selected .. " " .. heard.index)
assert(not rows[1]:isSelected())
assert(heard.kept and heard.taken, "the tree item took out its third child")
test.frame()
-- The one taken out is no longer the tree's to free.
children[4]:delete()
