-- Numbers a script hands to integer parameters of the generated wrappers:
-- truncated inside the range, saturated outside it, NaN as 0.
local sprite = QXSprite:new()
local cases = {
    { 2.9, 2 },
    { -2.9, -2 },
    { 2147483647, 2147483647 },
    { 2147483648, 2147483647 },
    { -2147483649, -2147483648 },
    { 1e300, 2147483647 },
    { -1e300, -2147483648 },
    { 1 / 0, 2147483647 },
    { -1 / 0, -2147483648 },
    { 0 / 0, 0 },
}
for _, case in ipairs(cases) do
    sprite:setZOrder(7)
    sprite:setZOrder(case[1])
    local got = sprite:getZOrder()
    assert(got == case[2], "setZOrder(" .. tostring(case[1]) .. ") read back " .. tostring(got))
end
sprite:delete()
