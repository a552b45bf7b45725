-- A small scene: an empty 4 x 4-chunk terrain with a hill raised by the
-- height brush, a pond filled by the water brush, three boxes placed as
-- scene objects, and a lamp whose light is baked into the ground around it.
-- It needs no files: everything is made here.
if not (QXScene and QXScene.initWithEmpty and QXTerrainEditor) then
    return  -- a script state without the scene classes
end

-- Points come out of a point vector (scripts have no other way to make one).
local points = QXPointVector()
points:push(0, 0)
local function at(x, y)
    points:clear()
    points:push(x, y)
    return points:get(0)
end

-- 4 x 4 chunks of 8 x 8 cells of 1 unit, placed so that the camera of the
-- model sample looks over its near edge.
local scene = QXScene:new()
scene:setPosition(-15, -2, -0.5)
scene:initWithEmpty(4, 4, 8, 1, 1, 2)
local terrain = scene:getTerrain()
QXTerrainEditor:increaseHeightVals(terrain, at(8, 20), 6, 3)
QXTerrainEditor:increaseHeightVals(terrain, at(24, 24), 5, -1)
scene:genTerrainHeight()
QXTerrainEditor:increaseWater(terrain, at(24, 24), 0, -0.2, 0x3060c0)

-- Boxes standing on the ground, each a scene object of its own.
for i, x in ipairs({6, 12, 18}) do
    local box = QXShape3D:new()
    box:setPenColor(0.8, 0.6 - i * 0.15, 0.3, 1)
    box:drawAxisBox(QXVector3(-0.5, -0.5, 0), QXVector3(0.5, 0.5, 1))
    box:setPosition(x, 6, scene:getTerrainHeight(x, 6))
    scene:getOctree():addChild(box)
    scene:addSceneObj(box)
end

-- A warm lamp between the boxes, baked into the terrain and the water.
local lamp = scene:addLamp(nil)
lamp.position = QXVector3(12 - 15, 8 - 2, 2)
lamp.color = QXColor(1, 0.7, 0.3, 1)
lamp.range = 10
lamp.strength = 1.5
scene:genLightBake()

SAMPLE.mapLayer:addChild(scene)
SAMPLE.scene = scene
