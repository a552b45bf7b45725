-- The drawing members a terrain chunk, a flower or a water inherits from
-- the shape classes would change the arrays they lay out themselves (the
-- terrain's next edit read past its grids): they are refused with an error
-- naming the member, and the terrain's own work runs on unharmed.
-- Run: tools/sweep.sh --repro THIS_FILE
local refused = [[
local function expectRefused(object, member, ...)
  local ok, err = pcall(object[member], object, ...)
  if ok or not tostring(err):find("'" .. member .. "'", 1, true) then
    qxsweep.fail(member .. " on " .. tolua.type(object) .. " was not refused: " .. tostring(err))
  end
end
]]
return {
  id = "known/terrain_chunk_drawn_on",
  part = "scene",
  steps = {
    "V.terrain = W.scene:getTerrain(); V.chunk = V.terrain:getTerrainChunk(0, 0)",
    refused .. [[
expectRefused(V.chunk, "drawLine", P(0, 0), P(64, 64))
expectRefused(V.chunk, "drawLine3D", QXVector3(0, 0, 0), QXVector3(64, 64, 10))
expectRefused(V.chunk, "drawCircle", P(32, 32), 40)
expectRefused(V.chunk, "drawRect", P(0, 0), P(9, 9))
expectRefused(V.chunk, "drawAxisBox", QXVector3(0, 0, 0), QXVector3(9, 9, 9))
expectRefused(V.chunk, "clearAll")
expectRefused(V.chunk, "setSize", 0, 0)
]],
    -- Every other shape still draws.
    [[local shape = QXShape3D:new()
local ok, err = pcall(function() shape:drawLine(P(0, 0), P(4, 4)); shape:drawLine3D(QXVector3(0, 0, 0), QXVector3(1, 1, 1)) end)
shape:delete()
if not ok then qxsweep.fail("a plain shape's drawLine failed: " .. tostring(err)) end]],
    "V.terrain:genHeightVal()",
    "QXTerrainEditor:increaseHeightVals(V.terrain, P(32, 32), 64, 10)",
    "QXTerrainEditor:increaseColorVal(V.terrain, P(32, 32), 64, 10, 0x80FF80)",
    "W.scene:genTerrainHeight()",
    "W.scene:genLightBake()",
    {frames = 2},
    "QXPlatform:instance():saveSceneFile('out/drawn.xml', W.scene)",
  },
}, {
  id = "known/terrain_chunk_drawn_on, flowers and water",
  part = "editor",
  steps = {
    -- The layers hand their children out typed as containers: the shape
    -- classes' members are reached through a cast to the class they are.
    [[V.terrain = W.scene:getTerrain()
V.flower = tolua.cast(W.scene:getFlowerLayer():getChildAt(0), "QXShapeImage")
V.water = tolua.cast(W.scene:getWaterLayer():getChildAt(0), "QXShapeImage")]],
    refused .. [[
if not V.flower then qxsweep.fail("the editor's flower layer holds no flower") end
expectRefused(V.flower, "drawImage", QXVector3(0, 0, 0), QXVector3(9, 0, 0), QXVector3(0, 9, 0), QXVector3(9, 9, 0))
expectRefused(V.flower, "drawLine", P(0, 0), P(64, 64))
expectRefused(V.flower, "clearAll")
if not V.water then qxsweep.fail("the editor's water layer holds no water") end
expectRefused(V.water, "drawLine", P(0, 0), P(64, 64))
expectRefused(V.water, "drawAxisBox", QXVector3(0, 0, 0), QXVector3(9, 9, 9))
expectRefused(V.water, "setSize", 0, 0)
]],
    "QXTerrainEditor:increaseFlower(V.terrain, P(100, 360), 32, 12, 0xFFFFFF, 'images/flower.png', true)",
    "QXTerrainEditor:increaseFlower(V.terrain, P(300, 100), 32, 12, 0xFFFFFF, 'images/flower.png')",
    {frames = 2},
  },
}
