-- QXPoint, QXVector2, QXVector3 and QXVector4.

local function near(a, b, eps)
  return math.abs(a - b) <= (eps or 1e-5)
end

local function vec(v, x, y, z, eps)
  return near(v.x, x, eps) and near(v.y, y, eps) and near(v.z, z, eps)
end

-- Points: defaults, single precision, length and normalize.
local p0 = QXPoint()
assert(p0.x == 0 and p0.y == 0)
local p = QXPoint(3, 4)
assert(p:length() == 5)
p:normalize()
assert(near(p.x, 0.6) and near(p.y, 0.8))
p:setVal(3, 4)
p:normalize(10)
assert(near(p.x, 6) and near(p.y, 8))
local zero = QXPoint(0, 0)
zero:normalize(7)
assert(zero.x == 0 and zero.y == 0, "a zero point stays zero")
p.x = 0.1
assert(p.x == 0.10000000149011612, "fields are floats")

-- add and subtract give new collected points; the operands stay.
local a, b = QXPoint(1, 2), QXPoint(10, 20)
local sum = a:add(b)
local diff = b:subtract(a)
assert(sum.x == 11 and sum.y == 22 and diff.x == 9 and diff.y == 18)
assert(not rawequal(sum, a) and not rawequal(sum, b))
assert(a.x == 1 and a.y == 2 and b.x == 10 and b.y == 20)
assert(a:equals(QXPoint(1, 2)) and not a:equals(QXPoint(1, 2.5)))
a:copyFrom(b)
assert(a.x == 10 and a.y == 20)
a:offset(-1, 0.5)
assert(a.x == 9 and a.y == 20.5)

-- QXVector2 and QXVector4.
local v2 = QXVector2()
assert(v2.x == 0 and v2.y == 0)
v2:setVal(6, 8)
assert(v2:length() == 10)
local v4 = QXVector4()
assert(v4.x == 0 and v4.y == 0 and v4.z == 0 and v4.w == 0, "every omitted component is 0, w included")
v4:setVal(1, 1, 1, 1)
assert(v4:length() == 2)
assert(QXVector4(0, 0, 3, 4):length() == 5)

-- QXVector3 in place.
local v = QXVector3(0, 3, 4)
assert(v:length() == 5)
v:normalizeVal(10)
assert(vec(v, 0, 6, 8))
local z3 = QXVector3()
z3:normalizeVal(5)
assert(vec(z3, 0, 0, 0, 0))
z3:normalize()
assert(vec(z3, 0, 0, 0, 0))
v:setVal(2, 0, 0)
v:normalize()
assert(vec(v, 1, 0, 0, 0))
v:scaleVal(-3)
assert(vec(v, -3, 0, 0, 0))
local w = QXVector3(1, 2, 3)
v:setVecVal(w)
assert(vec(v, 1, 2, 3, 0) and not rawequal(v, w))

-- Distances.
assert(QXVector3(1, 1, 1):distanceSquare(2, 3, 4) == 14)
assert(QXVector3(1, 1, 1):distanceVal(2, 3, 4) == QXVector3(1, 1, 1):distance(QXVector3(2, 3, 4)))
assert(near(QXVector3(0, 0, 0):distance(QXVector3(3, 4, 12)), 13))

-- Products.
local d1, d2 = QXVector3(1, -2, 3), QXVector3(-1, 1, 1)
assert(d1:dotProduct(d2) == 0)
assert(d1:dotProductAbs(d2) == 6)
local cross = QXVector3.X_AXIS:crossProduct(QXVector3.Y_AXIS, QXVector3())
assert(vec(cross, 0, 0, 1, 0))

-- Results without out land in the shared temporary: the same userdata.
local s1 = QXVector3(1, 2, 3):addvec(QXVector3(10, 20, 30))
assert(vec(s1, 11, 22, 33, 0))
local s2 = QXVector3(1, 1, 1):addvec(QXVector3(1, 1, 1))
assert(rawequal(s1, s2), "two addvec calls without out return the same object")
assert(vec(s1, 2, 2, 2, 0), "which holds the second sum")
assert(rawequal(QXVector3(1, 1, 1):mulval(3), s1))
assert(vec(s1, 3, 3, 3, 0))
assert(rawequal(QXVector3(2, 3, 4):mulvec(QXVector3(2, 2, 2), nil), s1))
assert(vec(s1, 4, 6, 8, 0))
assert(rawequal(QXVector3(2, 3, 4):subtract(QXVector3(1, 1, 1)), s1))
assert(vec(s1, 1, 2, 3, 0))

-- With out: out itself, which may be self or the operand.
local self3 = QXVector3(1, 2, 3)
assert(rawequal(self3:addvec(QXVector3(1, 1, 1), self3), self3))
assert(vec(self3, 2, 3, 4, 0))
local ca, cb = QXVector3(1, 0, 0), QXVector3(0, 1, 0)
assert(rawequal(ca:crossProduct(cb, ca), ca))
assert(vec(ca, 0, 0, 1, 0), "the operands are read before the result is written")
local cc, cd = QXVector3(0, 1, 0), QXVector3(0, 0, 1)
cc:crossProduct(cd, cd)
assert(vec(cd, 1, 0, 0, 0))
local out = QXVector3()
assert(rawequal(QXVector3(1, 2, 3):mulval(2, out), out) and vec(out, 2, 4, 6, 0))

-- The static axes are the engine's objects, changed for everyone.
assert(rawequal(QXVector3.X_AXIS, QXVector3.X_AXIS))
assert(vec(QXVector3.X_AXIS, 1, 0, 0, 0) and vec(QXVector3.Y_AXIS, 0, 1, 0, 0))
assert(vec(QXVector3.Z_AXIS, 0, 0, 1, 0) and vec(QXVector3.ZERO, 0, 0, 0, 0))
local zeroRef = QXVector3.ZERO
QXVector3.ZERO = QXVector3(1, 1, 1)
assert(vec(QXVector3.ZERO, 1, 1, 1, 0) and rawequal(zeroRef, QXVector3.ZERO), "assignment copies into the static")
QXVector3.ZERO.x = 0
QXVector3.ZERO.y = 0
QXVector3.ZERO.z = 0
assert(vec(zeroRef, 0, 0, 0, 0))

-- Ownership: new is not collected, new_local and the call form are.
local kept = QXVector3:new(1, 2, 3)
local collected = QXVector3:new_local(4, 5, 6)
assert(tolua.type(kept) == "QXVector3" and tolua.type(collected) == "QXVector3")
tolua.takeownership(kept)
