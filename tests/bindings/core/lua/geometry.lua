-- QXAxisBox, QXBoundBox, QXLine and QXRay.

local function near(a, b, eps)
  return math.abs(a - b) <= (eps or 1e-5)
end

local function vec(v, x, y, z)
  return near(v.x, x) and near(v.y, y) and near(v.z, z)
end

-- A new axis box is empty.
local box = QXAxisBox()
assert(box.empty == true)
assert(box:width() == 0 and box:height() == 0 and box:depth() == 0 and box:getRadius() == 0)
assert(box:getCenter() == nil)
assert(not box:containPoint(QXVector3()) and not box:intersectABox(box))
box:setValue(0, 0, 0, 0, 0, 0)
assert(not box.empty and box:containPoint(QXVector3(0, 0, 0)))
assert(not box:containPoint(QXVector3(0, 0, 0.001)))

-- reset keeps the coordinates; the next merge starts from the point.
box:setValue(1, 2, 3, 4, 5, 6)
assert(box:width() == 3 and box:height() == 3 and box:depth() == 3)
box:reset()
assert(box.empty and vec(box.minimum, 1, 2, 3) and vec(box.maximum, 4, 5, 6))
box:mergePos(7, 8, 9)
assert(not box.empty and vec(box.minimum, 7, 8, 9) and vec(box.maximum, 7, 8, 9))
box:mergeVec(QXVector3(-1, 10, 9))
assert(vec(box.minimum, -1, 8, 9) and vec(box.maximum, 7, 10, 9))

-- setValue stores as passed: an inverted box holds no point.
local inv = QXAxisBox()
inv:setValue(4, 5, 6, 1, 2, 3)
assert(inv:width() == -3)
assert(not inv:containPoint(QXVector3(2, 3, 4)) and not inv:containPoint(QXVector3(4, 5, 6)))

-- Overlap: touching boxes intersect, the smallest step apart does not.
local a, b = QXAxisBox(), QXAxisBox()
a:setValue(0, 0, 0, 1, 1, 1)
b:setValue(1, 0, 0, 2, 1, 1)
assert(a:intersectABox(b) and b:intersectABox(a))
b:setValue(1.0000001, 0, 0, 2, 1, 1)
assert(not a:intersectABox(b) and not b:intersectABox(a))
assert(not a:intersectABox(QXAxisBox()), "an empty box meets nothing")
assert(a:containPoint(QXVector3(1, 1, 1)) and a:containPoint(QXVector3(0, 0.5, 1)))
assert(not a:containPoint(QXVector3(1.5, 0.5, 0.5)))

-- Centre and radius; the centre is one shared temporary.
local c1 = a:getCenter()
assert(vec(c1, 0.5, 0.5, 0.5) and near(a:getRadius(), math.sqrt(0.75)))
local other = QXAxisBox()
other:setValue(10, 10, 10, 12, 12, 12)
local c2 = other:getCenter()
assert(rawequal(c1, c2) and vec(c1, 11, 11, 11), "two getCenter calls return the same object")
assert(a:intersectBall(QXVector3(2, 0.5, 0.5), 1))
assert(not a:intersectBall(QXVector3(5, 0.5, 0.5), 1))
assert(vec(c1, 0.5, 0.5, 0.5), "intersectBall writes the centre temporary")

-- Merging boxes.
local m = QXAxisBox()
m:mergeBox(QXAxisBox())
assert(m.empty, "merging an empty box changes nothing")
m:mergeBox(a)
assert(not m.empty and vec(m.minimum, 0, 0, 0) and vec(m.maximum, 1, 1, 1))
m:mergeBox(other)
assert(vec(m.maximum, 12, 12, 12))

-- Field assignment copies and leaves the flag.
local f = QXAxisBox()
f.minimum = QXVector3(1, 1, 1)
assert(f.empty and vec(f.minimum, 1, 1, 1))
f.empty = false
assert(f:width() == -1)

-- Bound boxes from axis boxes: v1 the minimum corner, v8 the maximum.
local bb = QXBoundBox()
assert(vec(bb.v1, 0, 0, 0) and vec(bb.v8, 0, 0, 0))
local src = QXAxisBox()
src:setValue(1, 2, 3, 4, 6, 8)
bb.v1:setVal(9, 9, 9)
bb:setBox(QXAxisBox())
assert(vec(bb.v1, 9, 9, 9), "an empty axis box leaves the corners")
bb:setBox(src)
assert(vec(bb.v1, 1, 2, 3) and vec(bb.v2, 4, 2, 3) and vec(bb.v3, 1, 6, 3) and vec(bb.v4, 4, 6, 3))
assert(vec(bb.v5, 1, 2, 8) and vec(bb.v8, 4, 6, 8))
assert(bb:minX() == 1 and bb:minY() == 2 and bb:minZ() == 3)
assert(bb:maxX() == 4 and bb:maxY() == 6 and bb:maxZ() == 8)
local bc = bb:getCenter()
assert(vec(bc, 2.5, 4, 5.5) and near(bb:getRadius(), math.sqrt(1.5 ^ 2 + 2 ^ 2 + 2.5 ^ 2)))
local bb2 = QXBoundBox()
bb2:setBox(a)
assert(rawequal(bb2:getCenter(), bc) and vec(bc, 0.5, 0.5, 0.5))

-- Sphere tests against the bounding sphere of v1 and v8.
local unit = QXBoundBox()
local ub = QXAxisBox()
ub:setValue(-1, -1, -1, 1, 1, 1)
unit:setBox(ub)
local R = unit:getRadius()
assert(near(R, math.sqrt(3)))
assert(unit:containBall(QXVector3(R + 2, 0, 0), 2), "touching counts")
assert(not unit:containBall(QXVector3(R + 2.01, 0, 0), 2))
assert(not unit:exceptBall(QXVector3(0, 0, 0), 10), "a ball around the sphere")
assert(unit:exceptBall(QXVector3(0, 0, 0), 0.5))
assert(unit:upperZPlane(-R) and not unit:upperZPlane(-R + 0.01))

-- Transforms.
local shift = QXMatrix3D()
shift:translation(10, 0, 0)
local moved = QXBoundBox()
moved:transformBox(ub, shift)
assert(vec(moved.v1, 9, -1, -1) and vec(moved.v8, 11, 1, 1))
moved:transform(moved, shift)
assert(vec(moved.v1, 19, -1, -1))
local kept = QXBoundBox()
kept:transformBox(QXAxisBox(), shift)
assert(vec(kept.v8, 0, 0, 0), "an empty axis box transforms nothing")
local explicit = QXBoundBox()
explicit:setValue(QXVector3(1, 0, 0), QXVector3(2, 0, 0), QXVector3(3, 0, 0), QXVector3(4, 0, 0),
                  QXVector3(5, 0, 0), QXVector3(6, 0, 0), QXVector3(7, 0, 0), QXVector3(8, 0, 0))
assert(explicit.v3.x == 3 and explicit.v8.x == 8 and explicit:maxX() == 8 and explicit:minX() == 1)
local grown = QXAxisBox()
grown:mergeBoundBox(explicit)
assert(vec(grown.minimum, 1, 0, 0) and vec(grown.maximum, 8, 0, 0))

-- Ray tests.
local result = QXVector3()
assert(unit:intersectRayBall(QXVector3(-5, 0, 0), QXVector3(1, 0, 0), result))
assert(near(result.x, 5 - R))
assert(unit:intersectRayBall(QXVector3(5, 0, 0), QXVector3(1, 0, 0), result), "the whole line counts")
assert(result.x < 0)
assert(unit:intersectRayBall(QXVector3(-5, 0, 0), QXVector3(1, 0, 0), nil))
assert(not unit:intersectRayBall(QXVector3(-5, 5, 0), QXVector3(1, 0, 0), result))
local hit = QXVector4()
assert(not unit:intersectRay(QXVector3(5, 0, 0), QXVector3(1, 0, 0), hit), "only hits ahead count")
assert(unit:intersectRay(QXVector3(-5, 0.2, 0.3), QXVector3(1, 0, 0), hit))
assert(near(hit.x, 4) or near(hit.x, 6))
local nearHit = QXVector4()
assert(unit:intersectRayNear(QXVector3(-5, 0.2, 0.3), QXVector3(1, 0, 0), nearHit))
assert(near(nearHit.w, 4), "the nearest face")
nearHit.w = 1
assert(unit:intersectRayNear(QXVector3(-5, 0.2, 0.3), QXVector3(1, 0, 0), nearHit))
assert(nearHit.w == 1, "a smaller distance already there stays")
assert(unit:intersectRayNear(QXVector3(-5, 0.2, 0.3), QXVector3(1, 0, 0), nil), "nil result: the answer alone")
local pyra = QXVector4()
assert(unit:intersectRayPyra(QXVector3(0.1, 0.1, -5), QXVector3(0, 0, 1), pyra))
assert(near(pyra.w, 4), "the base face v1 v2 v3 v4 at z = -1")
assert(vec(unit:getCenter(), 0, 0, 0))

-- Lines.
local line = QXLine()
assert(vec(line.v1, 0, 0, 0) and vec(line.v2, 0, 0, 0))
line.v2 = QXVector3(1, 2, 3)
line.v1:setVal(4, 5, 6)
assert(vec(line.v2, 1, 2, 3) and vec(line.v1, 4, 5, 6))

-- Rays: reset clears the result slot; getPoint into out or the temporary.
local ray = QXRay()
assert(vec(ray.orig, 0, 0, 0) and ray.result.w == 0)
ray.result.w = 3
ray:reset(1, 2, 3, 1, 0, 0)
assert(vec(ray.orig, 1, 2, 3) and vec(ray.dir, 1, 0, 0) and ray.result.w == 0)
assert(vec(ray:getPoint(0), 1, 2, 3))
local p2 = ray:getPoint(2)
assert(vec(p2, 3, 2, 3))
assert(rawequal(ray:getPoint(5), p2), "without out: the ray point temporary")
local po = QXVector3()
assert(rawequal(ray:getPoint(1, po), po) and vec(po, 2, 2, 3))
-- A ray's fields go to the bound-box tests as they are.
ray:reset(-5, 0.2, 0.3, 1, 0, 0)
assert(unit:intersectRayNear(ray.orig, ray.dir, ray.result) and near(ray.result.w, 4))

-- One userdata per address per class hierarchy: a field at offset 0 pushed
-- from its owner is another userdata and does not re-type the owner's.
local owner = QXAxisBox()
local first = owner.minimum
assert(tolua.type(first) == "QXVector3" and tolua.type(owner) == "QXAxisBox")
assert(not rawequal(first, owner))
assert(rawequal(owner.minimum, first), "the field keeps one userdata")
owner:setValue(1, 1, 1, 2, 2, 2)
assert(owner:width() == 1, "the owner still works as an axis box")
local r0 = QXRay()
local o = r0.orig
assert(tolua.type(r0) == "QXRay" and tolua.type(o) == "QXVector3")
r0:reset(1, 2, 3, 0, 0, 1)
assert(vec(o, 1, 2, 3))
local bbo = QXBoundBox()
local v1 = bbo.v1
assert(tolua.type(bbo) == "QXBoundBox" and bbo:getRadius() == 0)
v1.x = -2
assert(bbo:minX() == -2)
