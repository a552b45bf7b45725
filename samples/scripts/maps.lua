-- Maps and path finding: a 24 x 16 tile map of 28-pixel cells, read from a
-- ".map" file made here in memory (a byte array: the header, the tile
-- sizes, then a byte a cell, 1 for a wall). Click a cell and the runner
-- finds its way there round the walls, its path drawn as a line; a right
-- click puts up or takes down a wall.
local COLS, ROWS, CELL = 24, 16, 28
local LEFT, TOP = 64, 80

-- The walls: a border of posts and three long walls with gaps.
local function isWall(col, row)
    return (col == 6 and row < 12) or (col == 12 and row > 3) or (col == 18 and row ~= 7 and row ~= 8) or
               (row == 12 and col > 1 and col < 6)
end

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

local function mapBytes()
    local bytes = QXByteArray()
    bytes:init(16 + 8 + COLS * ROWS)
    for _, v in ipairs({COLS * CELL, ROWS * CELL, 0, 0}) do
        bytes:writeInt(v)
    end
    for _, v in ipairs({0, 0, CELL, CELL}) do
        bytes:writeShort(v)
    end
    for row = 0, ROWS - 1 do
        for col = 0, COLS - 1 do
            bytes:writeByte(isWall(col, row) and 1 or 0)
        end
    end
    return bytes
end

return {
    tab = "Maps",
    title = "Maps and path finding",
    summary = "a tile map, the path to the clicked cell",
    caption = "A tile map from a map file; click a cell and the runner finds its way there; right-click toggles a wall.",
    classes = {"QXMap", "QXAStar", "QXShape", "QXByteArray", "QXPointVector"},
    enter = function(page)
        page:pixelCamera()
        local map = QXMap()
        local bytes = mapBytes()
        map:init(bytes, "maps/tour.map")
        bytes:delete()
        local grid = map:getAStar()

        -- The board: the floor and the walls, drawn again after each change.
        -- A map file's wall is bit 0 of its cell's tile byte: isWalkable
        -- reads it (as would bit 0 of getTile). getBlock is another record,
        -- the cells a script blocked with setBlock, and knows nothing of the
        -- file's walls.
        local board = QXShape()
        board:setPositionX(LEFT)
        board:setPositionY(TOP)
        page.back:addChild(board)
        local function drawBoard()
            board:clearAll()
            board:setPenColor(0.14, 0.17, 0.26, 1)
            board:drawRect(pointIn(first, 0, 0), pointIn(second, COLS * CELL, ROWS * CELL))
            board:setPenColor(0.55, 0.58, 0.66, 1)
            for row = 0, ROWS - 1 do
                for col = 0, COLS - 1 do
                    if not grid:isWalkable(col * CELL + CELL / 2, row * CELL + CELL / 2) then
                        board:drawRect(pointIn(first, col * CELL + 1, row * CELL + 1),
                                       pointIn(second, col * CELL + CELL - 1, row * CELL + CELL - 1))
                    end
                end
            end
        end
        drawBoard()

        -- The path, and the runner that follows it.
        local line = QXShape()
        line:setPositionX(LEFT)
        line:setPositionY(TOP)
        page.front:addChild(line)
        local runner = QXShape()
        page.front:addChild(runner)
        runner:setPenColor(0.3, 1, 0.5, 1)
        runner:drawCircle(pointIn(first, 0, 0), CELL * 0.35, true, 24)
        local goal = QXShape()
        page.front:addChild(goal)
        goal:setPenColor(1, 0.85, 0.1, 1)
        goal:setPenSize(2)
        goal:drawCircle(pointIn(first, 0, 0), CELL * 0.45, false, 24)
        goal:setVisible(false)

        local rx, ry = CELL / 2, CELL / 2
        local waypoints, next = {}, 1
        local status = page:text(page.ui, "Click a cell.", LEFT, TOP + ROWS * CELL + 14, 15, 0xFFE080, true)

        local function go(tx, ty)
            local path = grid:findPath(rx, ry, tx, ty, 3, true)
            line:clearAll()
            waypoints, next = {}, 1
            if not path or path:size() == 0 then
                status:setText(string.format("No way to cell %d, %d.", tx / CELL, ty / CELL))
                return
            end
            -- The path vector is the grid's own, overwritten by the next
            -- search: its points are copied out at once.
            line:setPenColor(1, 0.85, 0.1, 1)
            line:setPenSize(3)
            local fx, fy = rx, ry
            for i = 0, path:size() - 1 do
                local p = path:get(i)
                waypoints[#waypoints + 1] = {p.x, p.y}
                line:drawLine(pointIn(first, fx, fy), pointIn(second, p.x, p.y))
                fx, fy = p.x, p.y
            end
            goal:setPositionX(LEFT + fx)
            goal:setPositionY(TOP + fy)
            goal:setVisible(true)
            status:setText(string.format("Path to cell %d, %d: %d waypoints.", math.floor(tx / CELL),
                                         math.floor(ty / CELL), #waypoints))
        end

        local input = QXTouchProcessor:instance()
        local function cellAt(e)
            local col = math.floor((e:getStageX() - LEFT) / CELL)
            local row = math.floor((e:getStageY() - TOP) / CELL)
            if col >= 0 and col < COLS and row >= 0 and row < ROWS then
                return col, row
            end
        end
        page:listen(input, QXMouseEvent.CLICK, function(e)
            local col, row = cellAt(e)
            if col then
                go(col * CELL + CELL / 2, row * CELL + CELL / 2)
            end
        end, "QXMouseEvent")
        -- A right click flips the same bit the file set, so a wall of the
        -- file can be taken down as well as one put up here.
        page:listen(input, QXMouseEvent.RIGHT_CLICK, function(e)
            local col, row = cellAt(e)
            if col then
                local x, y = col * CELL + CELL / 2, row * CELL + CELL / 2
                grid:setWalkable(x, y, not grid:isWalkable(x, y))
                drawBoard()
            end
        end, "QXMouseEvent")

        -- The runner walks 160 pixels a second from waypoint to waypoint.
        page:everyFrame(function(seconds)
            local target = waypoints[next]
            if target then
                local dx, dy = target[1] - rx, target[2] - ry
                local d = math.sqrt(dx * dx + dy * dy)
                local step = 160 * seconds
                if d <= step then
                    rx, ry = target[1], target[2]
                    next = next + 1
                else
                    rx, ry = rx + dx / d * step, ry + dy / d * step
                end
            end
            runner:setPositionX(LEFT + rx)
            runner:setPositionY(TOP + ry)
        end)
        -- A first trip across the map, to the far corner.
        go(COLS * CELL - CELL / 2, ROWS * CELL - CELL / 2)
    end,
}
