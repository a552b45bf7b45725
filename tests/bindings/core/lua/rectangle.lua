-- QXRectangle: half-open bounds and the stored empty flag.

local function rect(r, x, y, w, h)
  return r.x == x and r.y == y and r.width == w and r.height == h
end

-- A new rectangle is marked empty even with a size, until it is set.
local r = QXRectangle(0, 0, 10, 10)
assert(rect(r, 0, 0, 10, 10) and r:isEmpty() and r.empty)
local made = QXRectangle:new(1, 2, 3, 4)
assert(made:isEmpty() and rect(made, 1, 2, 3, 4))
tolua.takeownership(made)
assert(QXRectangle():isEmpty() and rect(QXRectangle(), 0, 0, 0, 0))
local set = QXRectangle(0, 0, 10, 10)
set:setVal(0, 0, 10, 10)
assert(not set:isEmpty())
for _, change in ipairs({
  function(x) x:offset(0, 0) end,
  function(x) x:offsetPoint(QXPoint(0, 0)) end,
  function(x) x:inflate(1, 1) end,
  function(x) x:inflatePoint(QXPoint(1, 1)) end,
  function(x) x.empty = false end,
}) do
  local e = QXRectangle(0, 0, 10, 10)
  change(e)
  assert(not e:isEmpty())
end
local flag = QXRectangle(0, 0, 1, 1)
flag.empty = nil
assert(flag.empty == false, "nil stores false")

-- Edges and corners.
local e = QXRectangle(1, 2, 3, 4)
assert(e:left() == 1 and e:right() == 4 and e:top() == 2 and e:bottom() == 6)
local tl, br = e:topLeft(), e:bottomRight()
assert(tl.x == 1 and tl.y == 2 and br.x == 4 and br.y == 6)

-- Points: left and top edges in, right and bottom edges out.
assert(r:contains(0, 0) and r:contains(9.99, 9.99))
assert(not r:contains(10, 5) and not r:contains(5, 10))
assert(r:containsPoint(QXPoint(5, 5)) and not r:containsPoint(QXPoint(-1, 5)))
assert(not r:containsRect(QXRectangle(0, 0, 10, 10)))
assert(not r:containsRect(QXRectangle(5, 5, 5, 5)))
assert(r:containsRect(QXRectangle(0, 0, 9, 9)))

-- Touching rectangles do not intersect; their intersection is a zero strip.
local touching = QXRectangle(10, 0, 5, 5)
assert(not r:intersects(touching))
assert(r:intersects(QXRectangle(9, 9, 5, 5)))
local i = r:intersection(touching)
assert(rect(i, 10, 0, 0, 5) and not i:isEmpty())
assert(rect(r:intersection(QXRectangle(20, 20, 5, 5)), 20, 20, 0, 0))
assert(rect(r, 0, 0, 10, 10), "operands unchanged")

-- Union ignores the flags: a new (0, 0, 0, 0) stretches to the origin.
assert(rect(r:unionRect(QXRectangle(5, 5, 10, 10)), 0, 0, 15, 15))
local u = QXRectangle(5, 5, 2, 2):unionRect(QXRectangle())
assert(rect(u, 0, 0, 7, 7) and not u:isEmpty())

-- inflate keeps the far edges when the near ones move.
local g = QXRectangle(0, 0, 10, 10)
g:setVal(0, 0, 10, 10)
g:inflate(-5, 20)
assert(rect(g, -5, 0, 15, 20))
local h = QXRectangle(0, 0, 10, 10)
h:inflate(3, 3)
assert(rect(h, 0, 0, 10, 10) and not h:isEmpty(), "a point inside changes only the flag")
local fresh = QXRectangle()
fresh:inflate(10, 5)
assert(rect(fresh, 0, 0, 10, 5))

-- equals ignores the flag; copyFrom copies it.
local n, s = QXRectangle(1, 2, 3, 4), QXRectangle()
s:setVal(1, 2, 3, 4)
assert(n:equals(s) and n:isEmpty() ~= s:isEmpty())
n:copyFrom(s)
assert(n:equals(s) and not n:isEmpty())

-- setEmpty zeroes everything.
n:setEmpty()
assert(rect(n, 0, 0, 0, 0) and n:isEmpty())
assert(n:left() == 0 and n:right() == 0 and n:top() == 0 and n:bottom() == 0)

-- A negative size contains nothing.
local neg = QXRectangle(0, 0, -5, -5)
assert(not neg:contains(-1, -1) and not neg:contains(0, 0))
