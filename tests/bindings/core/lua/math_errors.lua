-- The argument, self and assignment errors of the math and geometry classes,
-- byte for byte: each row is a call and the exact text it raises.

local function arg(fn, position, given, expected)
  return "error in function '" .. fn .. "'.\n     argument #" .. position .. " is '" .. given .. "'; '" ..
         expected .. "' expected.\n"
end

local function assign(given, expected)
  return "invalid type in variable assignment.\n     value is '" .. given .. "'; '" .. expected .. "' expected.\n"
end

-- A call made straight from pcall, so that no caller position is added.
local function call(expected, f, ...)
  return {expected, f, n = select("#", ...), args = {...}}
end

local v, p, r, c = QXVector3(), QXPoint(), QXRectangle(), QXColor()
local m2, m3 = QXMatrix2D(), QXMatrix3D()
local ab, bb, ray = QXAxisBox(), QXBoundBox(), QXRay()

local cases = {
  -- Statics need the class table at position 1.
  call(arg("sin", 1, "number", "QXMath"), QXMath.sin, 1),
  call(arg("sqrt", 1, "[no object]", "QXMath"), QXMath.sqrt),
  call(arg("abs", 1, "class QXVector3", "QXMath"), QXMath.abs, QXVector3, 1),
  call(arg("sin", 2, "[no object]", "number"), QXMath.sin, QXMath),
  call(arg("sin", 3, "number", "[no object]"), QXMath.sin, QXMath, 1, 2),
  call(arg("atan2", 3, "[no object]", "number"), QXMath.atan2, QXMath, 1),
  call(arg("max", 3, "string", "number"), QXMath.max, QXMath, 1, "x"),
  call(arg("random", 2, "number", "[no object]"), QXMath.random, QXMath, 1),
  call(arg("round", 2, "nil", "number"), QXMath.round, QXMath, nil),
  call(arg("ARGB", 1, "number", "QXColor"), QXColor.ARGB, 1, 1, 1),
  call(arg("ARGB", 4, "[no object]", "number"), QXColor.ARGB, QXColor, 1, 1),
  call(arg("getRed", 2, "[no object]", "number"), QXColor.getRed, QXColor),
  -- Constructors.
  call(arg("new", 3, "string", "number"), QXVector3, 1, "x"),
  call(arg("new", 1, "number", "QXVector3"), QXVector3.new, 1),
  call(arg("new", 4, "number", "[no object]"), QXPoint.new_local, QXPoint, 1, 2, 3),
  call(arg("new", 3, "string", "number"), QXRectangle, 1, "x"),
  call(arg("new", 6, "number", "[no object]"), QXRectangle.new, QXRectangle, 1, 2, 3, 4, 5),
  call(arg("new", 1, "[no object]", "QXRectangle"), QXRectangle.new),
  call(arg("new", 2, "nil", "number"), QXColor, nil),
  call(arg("new", 2, "number", "[no object]"), QXAxisBox, 1),
  call(arg("new", 2, "boolean", "[no object]"), QXMatrix3D.new, QXMatrix3D, true),
  -- Self tests.
  call(arg("length", 1, "QXPoint", "QXVector3"), QXVector3.length, p),
  call(arg("width", 1, "QXVector3", "QXAxisBox"), QXAxisBox.width, v),
  call("invalid 'self' in function 'length'", QXVector3.length, nil),
  call("invalid 'self' in function 'width'", QXAxisBox.width, nil),
  call("invalid 'self' in function 'contains'", QXRectangle.contains, nil, 1, 2),
  call("invalid 'self' in function 'invert'", QXMatrix3D.invert, nil),
  call("invalid 'self' in accessing variable 'x'", rawget(QXVector3, ".get").x, nil),
  call("invalid 'self' in accessing variable 'empty'", rawget(QXRectangle, ".set").empty, nil, true),
  -- Argument kinds: numbers, objects by value (nil is 'value'), pointers
  -- (nil passes), booleans, missing and surplus arguments.
  call(arg("mulval", 2, "nil", "number"), v.mulval, v, nil),
  call(arg("addvec", 2, "QXPoint", "QXVector3"), v.addvec, v, p),
  call(arg("addvec", 2, "[no object]", "QXVector3"), v.addvec, v),
  call(arg("addvec", 4, "QXVector3", "[no object]"), v.addvec, v, v, v, v),
  call(arg("crossProduct", 3, "number", "QXVector3"), v.crossProduct, v, v, 1),
  call(arg("setVal", 4, "[no object]", "number"), v.setVal, v, 1, 2),
  call(arg("add", 2, "nil", "value"), p.add, p, nil),
  call(arg("add", 2, "QXVector3", "QXPoint"), p.add, p, v),
  call(arg("normalize", 2, "nil", "number"), p.normalize, p, nil),
  call(arg("equals", 2, "[no object]", "QXPoint"), p.equals, p),
  call(arg("containsRect", 2, "nil", "value"), r.containsRect, r, nil),
  call(arg("containsPoint", 2, "QXRectangle", "QXPoint"), r.containsPoint, r, r),
  call(arg("intersection", 2, "[no object]", "QXRectangle"), r.intersection, r),
  call(arg("setVal", 5, "[no object]", "number"), r.setVal, r, 1, 2, 3),
  call(arg("setColorVal", 2, "QXVector3", "QXColor"), c.setColorVal, c, v),
  call(arg("setARGB", 2, "string", "number"), c.setARGB, c, "red"),
  call(arg("setVal", 4, "[no object]", "number"), c.setVal, c, 1, 1),
  call(arg("transformPoint", 2, "QXVector3", "QXPoint"), m2.transformPoint, m2, v),
  call(arg("concat", 2, "QXMatrix3D", "QXMatrix2D"), m2.concat, m2, m3),
  call(arg("rotate", 2, "[no object]", "number"), m2.rotate, m2),
  call(arg("rotation", 3, "[no object]", "QXVector3"), m3.rotation, m3, 90),
  call(arg("transformVector", 4, "number", "boolean"), m3.transformVector, m3, v, nil, 1),
  call(arg("getRawData", 2, "[no object]", "number"), m3.getRawData, m3),
  call(arg("append", 2, "QXMatrix2D", "QXMatrix3D"), m3.append, m3, m2),
  call(arg("interpolateTo", 3, "[no object]", "number"), m3.interpolateTo, m3, m3),
  call(arg("mergeBox", 2, "QXBoundBox", "QXAxisBox"), ab.mergeBox, ab, bb),
  call(arg("setValue", 7, "[no object]", "number"), ab.setValue, ab, 1, 2, 3, 4, 5),
  call(arg("intersectBall", 3, "[no object]", "number"), ab.intersectBall, ab, v),
  call(arg("transformBox", 3, "[no object]", "QXMatrix3D"), bb.transformBox, bb, ab),
  call(arg("intersectRayBall", 4, "[no object]", "QXVector3"), bb.intersectRayBall, bb, v, v),
  call(arg("intersectRay", 4, "QXVector3", "QXVector4"), bb.intersectRay, bb, v, v, v),
  call(arg("setValue", 9, "[no object]", "QXVector3"), bb.setValue, bb, v, v, v, v, v, v, v),
  call(arg("reset", 5, "[no object]", "number"), ray.reset, ray, 1, 2, 3),
  call(arg("getPoint", 3, "QXRay", "QXVector3"), ray.getPoint, ray, 1, ray),
  -- Assignments.
  {assign("nil", "value"), function() QXVector3.ZERO = nil end, n = 0, args = {}},
  {assign("QXPoint", "QXVector3"), function() QXVector3.X_AXIS = p end, n = 0, args = {}},
  {assign("string", "number"), function() v.x = "a" end, n = 0, args = {}},
  {assign("nil", "number"), function() v.y = nil end, n = 0, args = {}},
  {assign("number", "boolean"), function() r.empty = 1 end, n = 0, args = {}},
  {assign("nil", "value"), function() QXColor.BLACK = nil end, n = 0, args = {}},
  {assign("QXVector3", "QXColor"), function() QXColor.RED = v end, n = 0, args = {}},
  {assign("table", "number"), function() c.a = {} end, n = 0, args = {}},
  {assign("nil", "value"), function() QXMatrix2D.sIdentityMatrix = nil end, n = 0, args = {}},
  {assign("QXMatrix2D", "QXMatrix3D"), function() QXMatrix3D.sIdentityMatrix = m2 end, n = 0, args = {}},
  {assign("boolean", "number"), function() m2.tx = true end, n = 0, args = {}},
  {assign("nil", "value"), function() ab.minimum = nil end, n = 0, args = {}},
  {assign("string", "boolean"), function() ab.empty = "yes" end, n = 0, args = {}},
  {assign("QXVector4", "QXVector3"), function() bb.v8 = QXVector4() end, n = 0, args = {}},
  {assign("QXVector3", "QXVector4"), function() ray.result = v end, n = 0, args = {}},
}

for i, case in ipairs(cases) do
  local ok, message = pcall(case[2], unpack(case.args, 1, case.n))
  assert(not ok, "case " .. i .. " did not fail; expected [[" .. case[1] .. "]]")
  assert(message == case[1], "case " .. i .. ": got [[" .. tostring(message) .. "]], expected [[" .. case[1] .. "]]")
end

-- Nothing ran before the errors: the values are untouched.
assert(v.x == 0 and v.y == 0 and QXVector3.ZERO.x == 0 and QXVector3.X_AXIS.x == 1)
assert(r:isEmpty() and c.a == 1 and QXColor.BLACK.r == 0 and QXColor.RED.r == 1)
assert(m2.tx == 0 and QXMatrix2D.sIdentityMatrix.a == 1 and QXMatrix3D.sIdentityMatrix:getRawData(0) == 1)

-- nil passes a pointer test: the call does nothing and answers nil, false or 0.
assert(v:addvec(nil) == nil and v:distance(nil) == 0 and not ab:intersectABox(nil))
assert(m2:transformPoint(nil) == nil and m3:transformVector(nil) == nil)
ab:mergeBox(nil)
m3:append(nil)
assert(ab.empty and m3:getRawData(0) == 1)
