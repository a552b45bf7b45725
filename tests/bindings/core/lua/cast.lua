-- tolua.cast answers a value as a class it is: its own, a base, or a
-- derived class its engine object's record says it is. Anything else, a
-- light userdata, a deleted value or a name without a class, answers nil.

local data = QXData()
local keeper = QXData()
-- An object known to the script only as a QXObject: its first value was
-- collected, the object was not.
do
  local hidden = QXData:new()
  hidden:setInt(42)
  keeper:setObject(hidden)
end
collectgarbage("collect")
local asObject = keeper:getObject()
assert(tolua.type(asObject) == "QXObject", "a fresh value, known by the getter's class")

local object = QXObject()
local holder = QXData()
holder:setObject(object)
local point = QXPoint(1, 2)

local cases = {
  -- {what, value, class name, expected class or nil}
  {"own class", data, "QXData", "QXData"},
  {"a base", data, "QXObject", "QXData"},
  {"own class, const", data, "const QXData", "QXData"},
  {"a plain object as its own class", holder:getObject(), "QXObject", "QXObject"},
  {"a base value as a sibling of its record", asObject, "QXObjectVector", nil},
  {"a base value as a class beside its record", asObject, "QXAnimatable", nil},
  {"a plain object as a derived class", object, "QXData", nil},
  {"a plain object as a sibling's base", object, "QXAnimatable", nil},
  {"a plain object as a display class", object, "QXObjectVector", nil},
  {"an object as an unrelated class", data, "QXObjectVector", nil},
  {"an engine object as a value class", data, "QXPoint", nil},
  {"a value as an unrelated value class", point, "QXRectangle", nil},
  {"a value as an engine class", point, "QXData", nil},
  {"a value as its own class", point, "QXPoint", "QXPoint"},
  {"a class that does not exist", data, "NoSuchClass", nil},
  {"a number", 5, "QXData", nil},
  {"a table", {}, "QXData", nil},
  {"nil", nil, "QXData", nil},
}
for _, case in ipairs(cases) do
  local what, value, name, expected = case[1], case[2], case[3], case[4]
  local result = tolua.cast(value, name)
  if expected == nil then
    assert(result == nil, what .. ": answered " .. tostring(result))
  else
    assert(result ~= nil and rawequal(result, value), what .. ": not the same value")
    assert(tolua.type(result) == expected, what .. ": " .. tolua.type(result))
  end
end

-- A value known only by a base becomes the class its record says, and
-- works as one.
local again = tolua.cast(asObject, "QXData")
assert(rawequal(again, asObject) and tolua.type(again) == "QXData")
assert(again:getInt() == 42)
-- The refused cast left the object's value as it was.
assert(tolua.type(object) == "QXObject" and object.setInt == nil)

-- Light userdata carry no class: a pointer the engine stored is never made
-- into an object, live or deleted.
local other = QXData:new()
do
  local probe = QXData()
  probe:setData(probe)
  local light = probe:getData()
  assert(type(light) == "userdata", "a light userdata to cast")
  assert(tolua.cast(light, "QXData") == nil, "a light userdata is refused")
  assert(tolua.cast(light, "QXObject") == nil)
  probe:delete()
  assert(tolua.cast(light, "QXData") == nil, "and stays refused once its object is gone")
end

-- A deleted value answers nil.
other:delete()
assert(tolua.cast(other, "QXData") == nil and tolua.cast(other, "QXObject") == nil)

holder:delete()
object:delete()
again:delete()
keeper:delete()
data:delete()
