-- What the engine keeps of values a script hands it stays safe once the
-- script lets go of them: its collector, or a delete.
local root = test.root
local RED, BLUE = 0xFF0000, 0x0000FF

-- Batched cells: the point list is a collected value; the image draws its
-- cells from what it was given after the collector freed the list.
local cells = QXImage:new()
root:addChild(cells)
cells:setTexture(test.texture(16, 4, RED))
cells:setWidth(4)
cells:setHeight(4)
do
  local points = QXPointVector()
  points:push(0, 0)
  points:push(0, 8)
  points:push(0, 16)
  cells:setBatchClips(4, points)
end
collectgarbage("collect")
collectgarbage("collect")
test.frame()
assert(test.pixel(1, 1) == RED, "the first cell in place")
assert(test.pixel(9, 1) == RED, "the second cell 8 pixels right")
assert(test.pixel(17, 1) == RED, "the third cell 16 pixels right")
assert(test.pixel(5, 1) == 0 and test.pixel(13, 1) == 0, "nothing between the cells")

-- Handing back a list again replaces the copy; count 0 ends the batch.
local again = QXPointVector()
again:push(0, 0)
again:push(0, 24)
cells:setBatchClips(4, again)
again = nil
collectgarbage("collect")
test.frame()
assert(test.pixel(25, 1) == RED and test.pixel(9, 1) == 0, "the new cells")
cells:setBatchClips(0, nil)
root:removeChild(cells, true)

-- A grab image whose layer the script deletes draws nothing and takes a
-- new layer later.
local grab = QXGrabImage:createObj()
root:addChild(grab)
grab:createTexture(64, 64)
local layer = QXLayer:createObj()
root:addChild(layer)
local shown = QXImage:new()
shown:setTexture(test.texture(8, 8, BLUE))
layer:addChild(shown)
grab:setTargetLayer(layer)
test.frame()
assert(test.pixel(2, 2) == BLUE, "the layer draws while grabbed without an effect")
layer:delete()
test.frame()
assert(test.pixel(2, 2) == 0, "the deleted layer is gone from the grab")
local next = QXLayer:createObj()
root:addChild(next)
next:addChild(shown)
grab:setTargetLayer(next)
test.frame()
assert(test.pixel(2, 2) == BLUE, "a new layer is taken")
grab:setTargetLayer(nil)
