-- Unsigned parameters and fields take the number truncated toward zero and
-- modulo 2^32 (-1 is all bits set); NaN and the infinities give 0. Signed
-- ones keep saturating. Every path below is a generated wrapper.

local inf, nan = math.huge, 0 / 0
local cases = {
  {-1, 4294967295}, {-2, 4294967294}, {-1.9, 4294967295}, {4294967295, 4294967295},
  {4294967296, 0}, {4294967296 + 5, 5}, {3.9, 3}, {-4294967296 - 7, 4294967289},
  {2 ^ 40 + 17, 17}, {"4294967295", 4294967295}, {"-1", 4294967295},
  {nan, 0}, {inf, 0}, {-inf, 0}, {2 ^ 63, 0}, {-2 ^ 63, 0},
}

local component = QXComponent()
local effect = QXEffectSystem()
for i, c in ipairs(cases) do
  local label = "case " .. i .. " (" .. tostring(c[1]) .. ")"
  component:setBackgroundColor(c[1])
  assert(component:getBackgroundColor() == c[2],
         label .. ": setBackgroundColor kept " .. tostring(component:getBackgroundColor()))
  -- Every position of a call with several unsigned parameters, defaults after.
  component:setTitleColor(c[1], c[1], c[1])
  assert(component:getTitleColor() == c[2] and component:getTitleShadow() == c[2] and
         component:getTitleBKColor() == c[2], label .. ": setTitleColor")
  effect.mFlowColour = c[1]
  assert(effect.mFlowColour == c[2], label .. ": the unsigned field kept " .. tostring(effect.mFlowColour))
end

-- Opaque white written as -1 reaches a text field's format whole.
local field = QXTextField()
field:setTextColor(-1, -1, -1)
assert(test.textFieldColors(field) == "4294967295 4294967295 4294967295", test.textFieldColors(field))

-- Signed parameters still saturate: no wrap-around for them.
local sprite = QXSprite()
for _, c in ipairs({{-1, -1}, {4294967295, 2147483647}, {-1e300, -2147483648}, {nan, 0}, {2.9, 2}}) do
  sprite:setZOrder(c[1])
  assert(sprite:getZOrder() == c[2], "setZOrder(" .. tostring(c[1]) .. ") gave " .. sprite:getZOrder())
end

component:delete()
effect:delete()
field:delete()
sprite:delete()
