-- QXColor: unclamped packing, unpacking, the shared colours.

local function near(a, b)
  return math.abs(a - b) < 1e-6
end

local white = QXColor()
assert(white.r == 1 and white.g == 1 and white.b == 1 and white.a == 1)
assert(white:toARGB() == 4294967295)
assert(QXColor(0.5, 0, 0):toARGB() == 0xFF7F0000, "alpha defaults to 1")

local c = QXColor(0, 0, 0, 0.5)
c:setVal(0.2, 0.4, 0.6)
assert(c.a == 1, "setVal without alpha makes it 1")
assert(near(c.r, 0.2) and c.r == 0.20000000298023224)

assert(QXColor.GRAY:toRGB() == 0x7F7F7F)
assert(QXColor:ARGB(1, 0.5, 0) == 0xFFFF7F00)
assert(QXColor:ARGB(2, 0, 0, 1) == 0xFFFE0000, "a channel above 1 spills into its neighbour")
assert(QXColor:ARGB(0, 0, -1, 1) == 0xFFFFFF01, "a negative channel sets the bits above it")

local u = QXColor()
u:setARGB(0x80FF0000)
assert(u.r == 1 and u.g == 0 and u.b == 0 and near(u.a, 128 / 255))
assert(u:toARGB() == 0x80FF0000)
u:setARGB(0x40000000)
u:setRGB(0x123456)
assert(u:toARGB() == 0x40123456, "setRGB leaves alpha")
u:setRGB(0xAB123456)
assert(u:toARGB() == 0x40123456, "and ignores the top byte")
u:setARGB(-1)
assert(u.r == 1 and u.g == 1 and u.b == 1 and u.a == 1, "-1 arrives as 0xFFFFFFFF")
u:setARGB(4294967296)
assert(u:toARGB() == 0, "2^32 arrives as 0")
-- Every byte value survives unpacking and packing.
for n = 0, 255 do
  local value = n * 0x1000000 + n * 0x10000 + (255 - n) * 0x100 + n
  u:setARGB(value)
  assert(u:toARGB() == value, value)
end

assert(QXColor:getAlpha(0x80FF0000) == 128 and QXColor:getRed(0x80FF0000) == 255)
assert(QXColor:getGreen(0x80FF0000) == 0 and QXColor:getBlue(0x80FF0000) == 0)
assert(QXColor:getGreen(0x00AB00) == 0xAB and QXColor:getBlue(-1) == 255)

-- addColor and mul are unclamped, alpha included.
local sum = QXColor()
sum:setColorVal(QXColor.WHITE)
sum:addColor(QXColor.WHITE)
assert(sum.r == 2 and sum.g == 2 and sum.b == 2 and sum.a == 2)
sum:mul(0.5)
assert(sum.r == 1 and sum.a == 1)

-- The shared colours are the engine's objects.
assert(rawequal(QXColor.RED, QXColor.RED))
local red = QXColor.RED
red.g = 0.5
assert(QXColor.RED.g == 0.5)
red.g = 0
QXColor.BLACK = QXColor.WHITE
assert(QXColor.BLACK.r == 1 and QXColor.BLACK:toARGB() == 0xFFFFFFFF)
QXColor.BLACK = QXColor(0, 0, 0, 1)
assert(QXColor.BLACK:toARGB() == 0xFF000000)
assert(QXColor.GREEN:toRGB() == 0x00FF00 and QXColor.BLUE:toRGB() == 0x0000FF)
