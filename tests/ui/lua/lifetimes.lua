-- Frees from inside a widget's own listeners, checked under the
-- sanitizers: a layout whose document goes while a listener runs in the
-- middle of its read.

-- The global sweep names the parts to run ("document" and widget kinds),
-- so that the runs can be shared out among tests.
local wanted = {}
for name in string.gmatch(sweep or "", "%S+") do
  wanted[name] = true
end

local root = test.root
local assets = QXAssets:instance()

local PANEL = '<component name="panel" width="100" height="60">' ..
    '<component name="ok" type="checkbox" width="40" height="20" text="OK"/></component>'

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
