-- The world: shapes and a small tile map with a path found across it. A
-- 12 x 8 map of 24 x 24 cells with two walls is read from a ".map" file made
-- here in memory; its walls are drawn as filled squares, the path from the
-- top-left corner to the bottom-right as a line, and a pulsing circle marks
-- the goal.
if not (QXShape and QXShape.drawLine and QXMap and QXMap.init) then
    return  -- a script state without the world classes
end
local stage = QXStage:instance()
local width, height = stage:getWidth(), stage:getHeight()
local cols, rows, cell = 12, 8, 24

-- Points come out of point vectors (scripts have no other way to make one);
-- each argument has a vector of its own, so that making the second point
-- cannot move the first.
local first, second = QXPointVector(), QXPointVector()
first:push(0, 0)
second:push(0, 0)
local function pointIn(vector, x, y)
    vector:clear()
    vector:push(x, y)
    return vector:get(0)
end
local function corners(x1, y1, x2, y2)
    return pointIn(first, x1, y1), pointIn(second, x2, y2)
end

local walls = {}
for row = 0, rows - 1 do
    for col = 0, cols - 1 do
        local wall = (col == 4 and row < 6) or (col == 8 and row > 1)
        walls[#walls + 1] = wall
    end
end
-- A byte array is a fixed buffer: the header, the tile sizes, then a byte a cell.
local bytes = QXByteArray()
bytes:init(16 + 8 + cols * rows)
for _, v in ipairs({cols * cell, rows * cell, 0, 0}) do bytes:writeInt(v) end
for _, v in ipairs({0, 0, cell, cell}) do bytes:writeShort(v) end
for _, wall in ipairs(walls) do bytes:writeByte(wall and 1 or 0) end
local map = QXMap()
map:init(bytes, "maps/sample.map")
local grid = map:getAStar()

local left, top = width - cols * cell - 16, 16
local board = QXShape()
board:setPositionX(left)
board:setPositionY(top)
board:setPenColor(0.15, 0.15, 0.2, 0.8)
board:drawRect(corners(0, 0, cols * cell, rows * cell))
board:setPenColor(0.6, 0.6, 0.65, 1)
for i, wall in ipairs(walls) do
    if wall then
        local col, row = (i - 1) % cols, math.floor((i - 1) / cols)
        board:drawRect(corners(col * cell + 1, row * cell + 1, col * cell + cell - 1, row * cell + cell - 1))
    end
end

local path = grid:findPath(cell / 2, cell / 2, cols * cell - cell / 2, rows * cell - cell / 2, 3, true)
board:setPenColor(1, 0.85, 0.1, 1)
board:setPenSize(3)
if path then
    -- From the start's centre through every waypoint; the path vector is
    -- the shared one, so it is drawn at once.
    for i = 0, path:size() - 1 do
        local from = i == 0 and pointIn(first, cell / 2, cell / 2) or path:get(i - 1)
        board:drawLine(from, path:get(i))
    end
end
SAMPLE.effectLayer:addChild(board)

-- A circle outline that pulses at the goal, redrawn every frame.
local marker = QXShape()
marker:setPositionX(left + cols * cell - cell / 2)
marker:setPositionY(top + rows * cell - cell / 2)
SAMPLE.effectLayer:addChild(marker)
local t = 0
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    t = t + 1
    marker:clearAll()
    marker:setPenColor(0.2, 1, 0.4, 1)
    marker:setPenSize(2)
    marker:drawCircle(pointIn(first, 0, 0), 6 + 3 * math.sin(t / 5), false, 30)
end))
SAMPLE.world = {map = map, board = board, marker = marker, path = path}
