-- QXPlane and QXFrustum.

local function near(a, b, eps)
  return math.abs(a - b) <= (eps or 1e-5)
end

local function vec(v, x, y, z)
  return near(v.x, x) and near(v.y, y) and near(v.z, z)
end

assert(QXPlane.NONE_SIDE == 0 and QXPlane.NEGATIVE_SIDE == 1 and QXPlane.POSITIVE_SIDE == 2)

-- Planes: signed distance, sides and containment with the 0.001 tolerance.
local plane = QXPlane(0, 0, 1, -5)
assert(vec(plane.normal, 0, 0, 1) and plane.d == -5)
assert(plane:getDistance(QXVector3(0, 0, 7)) == 2)
assert(plane:getSide(QXVector3(0, 0, 7)) == QXPlane.POSITIVE_SIDE)
assert(plane:getSide(QXVector3(0, 0, 4)) == QXPlane.NEGATIVE_SIDE)
assert(plane:getSide(QXVector3(9, 9, 5.0005)) == QXPlane.NONE_SIDE)
assert(plane:containPoint(QXVector3(3, 4, 5.0005)))
assert(not plane:containPoint(QXVector3(3, 4, 5.002)))
assert(plane:getSideBall(QXVector3(0, 0, 7), 1.5) == QXPlane.POSITIVE_SIDE)
assert(plane:getSideBall(QXVector3(0, 0, 7), 2.5) == QXPlane.NONE_SIDE)
assert(plane:getSideBall(QXVector3(0, 0, 2), 2.5) == QXPlane.NEGATIVE_SIDE)
assert(plane:getSideBox(QXVector3(0, 0, 7), QXVector3(9, 9, 1)) == QXPlane.POSITIVE_SIDE)
assert(plane:getSideBox(QXVector3(0, 0, 7), QXVector3(0, 0, 3)) == QXPlane.NONE_SIDE)
local zero = QXPlane()
assert(vec(zero.normal, 0, 0, 0) and zero.d == 0)

-- setVal keeps the normal as given; normalize divides normal and d.
local sv = QXPlane()
sv:setVal(QXVector3(0, 0, 2), QXVector3(0, 0, 1))
assert(vec(sv.normal, 0, 0, 2) and sv.d == -2)
sv:normalize()
assert(vec(sv.normal, 0, 0, 1) and sv.d == -1)
zero:normalize()
assert(vec(zero.normal, 0, 0, 0) and zero.d == 0, "a zero normal changes nothing")

-- build: through three points, normalised; collinear points give a zero plane.
local b = QXPlane()
b:build(QXVector3(0, 0, 3), QXVector3(1, 0, 3), QXVector3(0, 1, 3))
assert(vec(b.normal, 0, 0, 1) and near(b.d, -3))
b:build(QXVector3(0, 0, 0), QXVector3(1, 1, 1), QXVector3(2, 2, 2))
assert(vec(b.normal, 0, 0, 0) and b.d == 0)

-- Intersection with the line through a and b (beyond the segment too).
local hit = plane:getIntersectPoint(QXVector3(1, 2, 0), QXVector3(1, 2, 1))
assert(vec(hit, 1, 2, 5), "both ends on one side: the point beyond")
local hit2 = QXPlane(1, 0, 0, 0):getIntersectPoint(QXVector3(-1, 0, 0), QXVector3(1, 2, 0))
assert(rawequal(hit, hit2) and vec(hit2, 0, 1, 0), "without out: the one intersection temporary")
local out = QXVector3()
assert(rawequal(plane:getIntersectPoint(QXVector3(0, 0, 0), QXVector3(0, 0, 10), out), out) and vec(out, 0, 0, 5))
assert(plane:getIntersectPoint(QXVector3(0, 0, 0), QXVector3(1, 0, 0)) == nil, "parallel")
assert(plane:getIntersectPoint(QXVector3(0, 0, 0), QXVector3(0, 0, 0)) == nil, "a equals b")

-- Frustum planes by index; writes through them change the frustum.
local f = QXFrustum()
assert(f:plane(6) == nil and f:plane(-1) == nil)
assert(rawequal(f:plane(2.9), f:plane(2)))
assert(vec(f:plane(0).normal, 0, 0, 0) and f:plane(5).d == 0)

-- build: the corners taken back through the inverse, near and far scaled.
local m = QXMatrix3D()
f:build(m, 2, 3)
assert(vec(f:plane(0).normal, 0, 0, 1) and near(f:plane(0).d, 0), "near plane through z = 0")
assert(vec(f:plane(1).normal, 0, 0, -1) and near(f:plane(1).d, 3), "far plane through z = 3")
-- The sides widen from (+-2, +-2, 0) to (+-3, +-3, 3).
local k = math.sqrt(160)
assert(vec(f:plane(5).normal, 0, 12 / k, 4 / k) and near(f:plane(5).d, 24 / k), "bottom plane")
assert(vec(f:plane(4).normal, 0, -12 / k, 4 / k) and near(f:plane(4).d, 24 / k), "top plane")
assert(vec(f:plane(2).normal, 12 / k, 0, 4 / k) and vec(f:plane(3).normal, -12 / k, 0, 4 / k))
local half = QXMatrix3D()
half:scale(0.5, 0.5, 0.5)
f:build(half, 1, 1)
assert(near(f:plane(1).d, 2), "the matrix is inverted before the corners are taken")

-- buildWithBox: the same planes through a bound box's corners; their
-- normals point into the box, whose inside is then on no plane's negative side.
local ab = QXAxisBox()
ab:setValue(-1, -2, -3, 1, 2, 3)
local bb = QXBoundBox()
bb:setBox(ab)
f:buildWithBox(bb)
assert(vec(f:plane(0).normal, 0, 0, 1) and near(f:plane(0).d, 3))
assert(vec(f:plane(1).normal, 0, 0, -1) and near(f:plane(1).d, 3))
assert(not f:intersectVec(QXVector3(0, 0, 0)), "the box's centre")
assert(not f:intersectVec(QXVector3(0.5, 1, -2)) and not f:intersectVec(QXVector3(9, 9, 9)))

-- The culling tests on a cube [-1, 1]^3 whose planes face outward.
local cube = QXFrustum()
local faces = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}
for i, n in ipairs(faces) do
  local p = cube:plane(i - 1)
  p.normal = QXVector3(n[1], n[2], n[3])
  p.d = -1
end
assert(cube:intersectVec(QXVector3(0, 0, 0)) and cube:intersectVec(QXVector3(1.0005, 0, 0)))
assert(not cube:intersectVec(QXVector3(1.002, 0, 0)))
assert(cube:intersectBall(QXVector3(3, 0, 0), 2) and not cube:intersectBall(QXVector3(3.01, 0, 0), 2))
local box = QXAxisBox()
assert(not cube:intersectABox(box), "an empty box")
box:setValue(2, -0.5, -0.5, 3, 0.5, 0.5)
assert(not cube:intersectABox(box))
box:setValue(0.9, -0.5, -0.5, 3, 0.5, 0.5)
assert(cube:intersectABox(box))
local centre = QXAxisBox()
centre:mergePos(0, 0, 0)
assert(vec(centre:getCenter(), 0, 0, 0))
cube:intersectABox(box)
assert(vec(QXVector3.ZERO, 0, 0, 0) and near(centre:getCenter().x, 0))
local bcube = QXBoundBox()
local far = QXAxisBox()
far:setValue(2, 2, 2, 4, 4, 4)
bcube:setBox(far)
assert(not cube:intersectBBox(bcube))
local temp = QXBoundBox():getCenter()
far:setValue(0.5, -0.5, -0.5, 2.5, 0.5, 0.5)
bcube:setBox(far)
assert(cube:intersectBBox(bcube))
assert(vec(temp, 1.5, 0, 0), "intersectBBox writes the bound-box centre temporary")

-- One userdata per address per class hierarchy: the frustum, its plane 0 and
-- that plane's normal share an address but not a userdata or a type.
local g = QXFrustum()
local p0 = g:plane(0)
local n0 = p0.normal
assert(tolua.type(g) == "QXFrustum" and tolua.type(p0) == "QXPlane" and tolua.type(n0) == "QXVector3")
assert(rawequal(g:plane(0), p0) and rawequal(p0.normal, n0))
assert(not rawequal(g, p0) and not rawequal(p0, n0))
n0:setVal(1, 0, 0)
assert(g:intersectVec(QXVector3(-1, 0, 0)) and not g:intersectVec(QXVector3(1, 0, 0)))
assert(vec(g:plane(0).normal, 1, 0, 0))
