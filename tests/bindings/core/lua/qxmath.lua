-- QXMath: single-precision results of the C library's routines.

local function near(a, b, eps)
  return math.abs(a - b) <= (eps or 1e-6)
end

-- The constants read as floats, not as the doubles of the script library.
assert(QXMath.PI == 3.1415927410125732, QXMath.PI)
assert(QXMath.E == 2.7182817459106445)
assert(QXMath.LN10 == 2.3025851249694824)
assert(QXMath.LN2 == 0.6931471824645996)
assert(QXMath.LOG10E == 0.4342944920063019)
assert(QXMath.LOG2E == 1.4426950216293335)
assert(QXMath.SQRT1_2 == 0.7071067690849304)
assert(QXMath.SQRT2 == 1.4142135381698608)
assert(QXMath.PI ~= math.pi)

-- Arguments are narrowed to float on entry, results on exit.
assert(QXMath:abs(0.1) == 0.10000000149011612)
assert(QXMath:abs(-3) == 3)
assert(QXMath:sqrt(2) == 1.4142135381698608)
local s = QXMath:sin(QXMath.PI)
assert(s < 0 and near(s, -8.742278e-8, 1e-12), s)
assert(QXMath:cos(0) == 1)
assert(near(QXMath:tan(QXMath.PI / 4), 1))
assert(near(QXMath:asin(1), QXMath.PI / 2))
assert(near(QXMath:acos(-1), QXMath.PI))
assert(near(QXMath:atan(1), QXMath.PI / 4))
assert(QXMath:atan2(1, 0) == 1.5707963705062866, "the first argument is y")
assert(QXMath:atan2(0, -1) == QXMath.PI)
assert(near(QXMath:exp(1), QXMath.E))
assert(near(QXMath:log(QXMath.E), 1))
assert(QXMath:pow(2, 10) == 1024)
assert(QXMath:floor(-0.5) == -1)
assert(QXMath:floor(2.7) == 2)
local c = QXMath:ceil(-0.5)
assert(c == 0 and 1 / c < 0, "ceil of -0.5 is a negative zero")
assert(QXMath:ceil(2.1) == 3)

-- Out of domain: values, not errors.
local nan = QXMath:acos(2)
assert(nan ~= nan)
nan = QXMath:log(-1)
assert(nan ~= nan)
nan = QXMath:sqrt(-1)
assert(nan ~= nan)
assert(QXMath:log(0) == -math.huge)
assert(QXMath:abs(1e300) == math.huge, "beyond the float range: infinity on entry")

-- round: positive halves up, negatives truncated toward zero.
local rounds = {{2.5, 3}, {-2.5, -2}, {-1.7, -1}, {0.49999997, 0}, {1.5, 2}, {0.5, 1}, {-0.5, 0}, {7, 7}}
for _, case in ipairs(rounds) do
  local got = QXMath:round(case[1])
  assert(got == case[2], "round(" .. case[1] .. ") gave " .. got)
end

-- max and min: the second only when strictly better.
assert(QXMath:max(1, 1) == 1 and QXMath:min(1, 1) == 1)
assert(QXMath:max(2, 3) == 3 and QXMath:max(3, 2) == 3)
assert(QXMath:min(2, 3) == 2 and QXMath:min(3, 2) == 2)
assert(QXMath:max(5, 0 / 0) == 5, "a NaN second argument is never taken")

-- Numeric strings pass as numbers.
assert(QXMath:sqrt("4") == 2)
assert(QXMath:max("2", 3) == 3)

-- random: multiples of 1/32768 below 1, from the generator math.randomseed seeds.
math.randomseed(4242)
local first = {}
for i = 1, 200 do
  local r = QXMath:random()
  assert(r >= 0 and r < 1, r)
  assert(r * 32768 == math.floor(r * 32768), "a multiple of 1/32768: " .. r)
  first[i] = r
end
math.randomseed(4242)
for i = 1, 200 do
  assert(QXMath:random() == first[i], "the sequence repeats after reseeding")
end
-- math.random draws from the same generator: a draw in between shifts the sequence.
math.randomseed(4242)
math.random()
assert(QXMath:random() == first[2])

-- The engine's own draws (QXUtils.getRandomFixed, as particles and effects
-- draw) come from that sequence too: a seed repeats all of them, and a draw
-- of any kind moves the others on.
local function draws()
  return {QXUtils:getRandomFixed(0, 1), QXMath:random(), math.random(), math.random(1000), math.random(-5, 5),
          QXUtils:getRandomFixed(10, 20)}
end
math.randomseed(99)
local seeded = draws()
math.randomseed(99)
local again = draws()
for i = 1, #seeded do
  assert(seeded[i] == again[i], "draw " .. i .. " repeats: " .. seeded[i] .. " then " .. again[i])
end
for _, shift in ipairs({function() math.random() end, function() QXMath:random() end,
                        function() QXUtils:getRandomFixed(0, 1) end}) do
  math.randomseed(99)
  shift()
  assert(QXUtils:getRandomFixed(0, 1) == seeded[2], "one sequence for every kind of draw")
end
local whole = math.random(3, 3)
assert(whole == 3)
assert(not pcall(math.random, 5, 4), "an empty interval is an error")
