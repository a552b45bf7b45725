-- An index that is NaN names no element of a widget's, a scene's, a story's,
-- an effect's or an animation's lists, nor a cell of a grid: lookups answer
-- what they answer for an index out of range, and a change at a NaN index
-- changes nothing, where a saturated NaN (0) would pick the first element.
-- Other indices truncate as before.

local nan, inf = 0 / 0, math.huge

-- Widgets.
local list = QXList()
local items = {QXCheckBox(), QXCheckBox()}
for _, item in ipairs(items) do
  list:addItem(item)
end
-- A list without content only lists its items: they stay the script's, and
-- a collection would take them from the list if nothing kept them.
local titled, titledItems = QXList(), {}
for _, title in ipairs({"first", "second"}) do
  local item = QXCheckBox()
  item:setTitleText(title)
  titled:addItem(item)
  titledItems[#titledItems + 1] = item
end
local combo = QXCombo()
combo:setList(titled)
local branch, leaf = QXListItem(), QXCheckBox()
branch:addItem(leaf)
local tab = QXTab()
-- The tab only refers to its button and content containers: the script
-- keeps them.
local tabBtns, tabConts = QXComponent(), QXComponent()
tab:setBtns(tabBtns)
tab:setConts(tabConts)
local button, content = QXCheckBox(), QXComponent()
tab:addTabBtn(button)
tab:addTabCont(content)

-- The world: an empty scene's terrain and grid, its placed objects and
-- lamps, a story.
local scene = QXScene()
scene:initWithEmpty(2, 2, 8, 32, 32, 2)
local placed = scene:addSceneObj(QXObj3D:createObj())
scene:addSceneObj(QXObj3D:createObj())
local lamp = scene:addLamp(QXObj3D:createObj())
scene:addLamp(QXObj3D:createObj())
local terrain = scene:getTerrain()
local chunk = terrain:getTerrainChunk(0, 0)
QXTerrainEditor:increaseBlendAlphaData(terrain, QXPoint(1, 1), 10, 1, "grass.png")
local map = scene:getMap()
local grid = map:getAStar()
grid:setBlock(0, 0, true)
map:initMapQueue(1)
local unit = QXMapUnit()
map:setMapUnit(0, 0, unit)
local story = QXStory:new()
local camera = QXStoryCamera:new()
story:addCamera(camera)
local nodes = {QXStoryNode:new(), QXStoryNode:new()}
for _, node in ipairs(nodes) do
  story:addNode(node)
end
local event = QXStoryEvent:new()
nodes[1]:addEvent(event)

-- Particles and effects.
local system = QXParticleSystem:createObj()
local affector = QXParticleSystem:createAffector("colour")
local key = QXParticleSystem:createController("colour")
affector:addController(key)
system:addAffector(affector)
local effect = QXEffectSystem()
local systems = {QXParticleSystem:createObj(), QXParticleSystem:createObj()}
for _, each in ipairs(systems) do
  effect:addParticleSystem(each)
end
test.addParticleGroup(effect)

-- Models: an animation "attack" with one hit point at 0.5 s, an avatar with
-- one effect.
local movable = QXMovable:createObj()
local set = test.hitpointAnimSet(movable, "attack", 0.5)
local avatar = QXAvatar()
local played = avatar:setEffectSystem("fx/nan.effect")

-- {what, lookup(i), what it answers for index 0, for a non-index}
local lookups = {
  {"QXList getItem", function(i) return list:getItem(i) end, items[1], nil},
  {"QXTab getTabBtn", function(i) return tab:getTabBtn(i) end, button, nil},
  {"QXTab getTabCont", function(i) return tab:getTabCont(i) end, content, nil},
  {"getSceneObjAt", function(i) return scene:getSceneObjAt(i) end, placed, nil},
  {"getLampAt", function(i) return scene:getLampAt(i) end, lamp, nil},
  {"QXStory getCamera", function(i) return story:getCamera(i) end, camera, nil},
  {"QXStory getNode", function(i) return story:getNode(i) end, nodes[1], nil},
  {"QXStoryNode getEvent", function(i) return nodes[1]:getEvent(i) end, event, nil},
  {"getTextureFile", function(i) return chunk:getTextureFile(i) end, "grass.png", nil},
  {"getTerrainChunk column", function(i) return terrain:getTerrainChunk(i, 0) end, chunk, nil},
  {"getTerrainChunk row", function(i) return terrain:getTerrainChunk(0, i) end, chunk, nil},
  {"getMapUnit column", function(i) return map:getMapUnit(i, 0) end, unit, nil},
  {"getMapUnit row", function(i) return map:getMapUnit(0, i) end, unit, nil},
  {"getBlock column", function(i) return grid:getBlock(i, 0) end, true, false},
  {"getBlock row", function(i) return grid:getBlock(0, i) end, true, false},
  {"QXEffectSystem getParticle", function(i) return effect:getParticle(i) end, systems[1], nil},
  {"getParticleGroup", function(i) return effect:getParticleGroup(i) ~= nil end, true, false},
  {"getAffector", function(i) return system:getAffector(i) end, affector, nil},
  {"QXParticleAffector getControllerAt", function(i) return affector:getControllerAt(i) end, key, nil},
  {"QXMovable getHitpointTime", function(i) return movable:getHitpointTime(i) end, 0.5, 0},
  {"QXAnimationSet getHitpointTime", function(i) return (set:getHitpointTime("attack", i)) end, 0.5, 0},
  {"getEffectSystem", function(i) return (avatar:getEffectSystem("fx/nan.effect", i)) end, played, nil},
}

-- Each kind's getControllerAt, which pushes the key under the kind's class.
local kinds = {
  {"QXDragForceAffector", "drag_force"}, {"QXVortexAffector", "vortex"},
  {"QXFrameAnimAffector", "frame_anim"}, {"QXDeflectorPlaneAffector", "deflector_plane"},
  {"QXColourAffector", "colour"}, {"QXLinearForceAffector", "linear_force"},
  {"QXUVAnimAffector", "uv_anim"}, {"QXScalerAffector", "scaler"},
  {"QXColourFaderAffector", "colour_fader"}, {"QXRotatorAffector", "rotator"},
  {"QXTransformAffector", "transform"}, {"QXSuctionForceAffector", "suction_force"},
  {"QXScalerFaderAffector", "scaler_fader"}, {"QXRotatorFaderAffector", "rotator_fader"},
}
local kindAffectors = {}
for _, kind in ipairs(kinds) do
  local made = _G[kind[1]]:createObj()
  local kindKey = QXParticleSystem:createController(kind[2])
  made:addController(kindKey)
  kindAffectors[#kindAffectors + 1] = made
  lookups[#lookups + 1] = {kind[1] .. " getControllerAt", function(i) return made:getControllerAt(i) end, kindKey, nil}
end

for _, row in ipairs(lookups) do
  assert(row[2](0) == row[3], row[1] .. "(0)")
  assert(row[2](0.9) == row[3], row[1] .. "(0.9) truncates to 0")
  for _, bad in ipairs({nan, -nan, inf, -inf}) do
    assert(row[2](bad) == row[4], row[1] .. "(" .. tostring(bad) .. ") answered " .. tostring(row[2](bad)))
  end
end

-- Changes at an index: {what, change(i), state(), the state after a NaN
-- index (that of an index out of range: a selection is cleared, anything
-- else is left alone), the state after index 0}.
list:setSelectItemIndex(1)
local changes = {
  {"QXList setSelectItemIndex", function(i) list:setSelectItemIndex(i) end,
   function() return list:getSelectItemIndex() end, -1, 0},
  {"QXCombo setSelectItemIndex", function(i) combo:setSelectItemIndex(i) end,
   function() return combo:getTitleText() end, "", "first"},
  {"QXTab setSelectIndex", function(i) tab:setSelectIndex(i) end, function() return button:isSelected() end, false, true},
  {"QXList removeItem", function(i) list:removeItem(nil, i) end, function() return list:numItems() end, 2, 1},
  {"QXListItem removeItem", function(i) branch:removeItem(nil, i) end,
   function() return leaf:getParent() == branch end, true, false},
  {"removeTabBtn", function(i) tab:removeTabBtn(nil, i) end, function() return tab:getTabBtnCnt() end, 1, 0},
  {"removeTabCont", function(i) tab:removeTabCont(nil, i) end, function() return tab:getTabContCnt() end, 1, 0},
  {"switchSceneObj", function(i) scene:switchSceneObj(i, 1) end,
   function() return scene:getSceneObjAt(0) == placed end, true, false},
  {"switchLamp", function(i) scene:switchLamp(i, 1) end, function() return scene:getLampAt(0) == lamp end, true, false},
  {"delLamp", function(i) scene:delLamp(i) end, function() return scene:getLampSize() end, 2, 1},
  {"switchNode", function(i) story:switchNode(i, 1) end, function() return story:getNode(0) == nodes[1] end, true, false},
  {"switchParticleSystem", function(i) effect:switchParticleSystem(i, 1) end,
   function() return effect:getParticle(0) == systems[1] end, true, false},
  {"setMapUnit column", function(i) map:setMapUnit(i, 0, nil) end,
   function() return map:getMapUnit(0, 0) == unit end, true, false},
  {"setBlock column", function(i) grid:setBlock(i, 0, false) end, function() return grid:getBlock(0, 0) end, true, false},
  {"eraseBlendAlphaData chunk", function(i) QXTerrainEditor:eraseBlendAlphaData(terrain, i, 0) end,
   function() return chunk:getTextureSize() end, 1, 0},
}
for _, row in ipairs(changes) do
  for _, bad in ipairs({nan, -nan}) do
    row[2](bad)
    assert(row[3]() == row[4], row[1] .. "(" .. tostring(bad) .. ") left " .. tostring(row[3]()))
  end
  row[2](0)
  assert(row[3]() == row[5], row[1] .. "(0) left " .. tostring(row[3]()))
end
-- The second coordinate and index of the changes that take two.
map:setMapUnit(0, 0, unit)
map:setMapUnit(0, nan, nil)
assert(map:getMapUnit(0, 0) == unit, "setMapUnit(0, NaN) cleared cell 0")
grid:setBlock(0, 0, true)
grid:setBlock(0, nan, false)
assert(grid:getBlock(0, 0), "setBlock(0, NaN) cleared cell 0")
QXTerrainEditor:increaseBlendAlphaData(terrain, QXPoint(1, 1), 10, 1, "grass.png")
QXTerrainEditor:eraseBlendAlphaData(terrain, 0, nan)
assert(chunk:getTextureSize() == 1, "eraseBlendAlphaData(chunk 0, layer NaN) erased layer 0")

-- What scripts made with new or createObj belongs to the engine.
for _, made in ipairs(kindAffectors) do
  made:delete()
end
story:delete()
movable:delete()
system:delete()
