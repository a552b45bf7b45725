-- Class tables, bases, collectors and constants as the script sees them.

local registry = debug.getregistry()
local classes = 0
for name, value in pairs(_G) do
  if type(value) == "table" and registry[name] == value then
    classes = classes + 1
  end
end
assert(rawget(QXObject, "Type") == registry["QXObject::Type"], "QXObject.Type is the nested class table")
assert(rawget(QXTweenProp, "Prop") == registry["QXTweenProp::Prop"], "QXTweenProp.Prop is the nested class table")
classes = classes + 2
assert(classes == 158, "158 class tables, got " .. classes)
assert(test.classCount() == 158, "registration enters 158 classes")

-- Every constant is a number stored in its class table.
local constants = 0
local function countConstants(t)
  for k, v in pairs(t) do
    if type(k) == "string" and type(v) == "number" then constants = constants + 1 end
  end
end
for name, value in pairs(_G) do
  if type(value) == "table" and registry[name] == value then countConstants(value) end
end
assert(constants == 393, "393 constants, got " .. constants)
assert(QXKeyboardCode.UNASSIGNED == 0)

local expected = {
  {QXEvent.COMPLETE, 7}, {QXEvent.MOVE, 21}, {QXEvent.ENTER_FRAME, 2}, {QXEvent.IO_ERROR, 11},
  {QXEvent.SOCKET_DATA, 28}, {QXEvent.PROGRESS, 30}, {QXTouchEvent.BEGIN, 200},
  {QXObjEvent.OBJ_ADD, 200}, {QXObjEvent.ENT_LOAD_MESH, 214}, {QXAvatar.PART_BODY, 4},
  {QXKeyboardEvent.KEY_DOWN, 101}, {QXMouseEvent.MIDDLE_UP, 116}, {QXUIEvent.INPUT_ENTER, 308},
  {QXTween.TYPE_TARGET, 5}, {QXImage.SHADER_WARPALL, 5}, {QXByteArray.ENDIAN_LITTLE, 1},
  {QXAlignType.CENTER, 8}, {QXRenderContext.BLEND_REPLACE, 3}, {QXTerrain.MAX_TEXTURE_CNT, 4},
  {QXKeyboardCode.PGDOWN, 209}, {QXKeyboardCode.PGUP, 201}, {QXKeyboardCode.NUM0, 11},
  {QXKeyboardCode.ESCAPE, 1}, {QXKeyboardCode.F11, 87}, {QXKeyboardCode.F13, 100},
  {QXKeyboardCode.NUMPADENTER, 156}, {QXKeyboardCode.LWIN, 219}, {QXKeyboardCode.MEDIASELECT, 237},
  {QXKeyboardCodeMac.UpArrow, 126}, {QXKeyboardCodeMac.A, 0}, {QXKeyboardCodeMac.B, 11},
  {QXKeyboardCodeMac.NUM0, 29}, {QXKeyboardCodeMac.RightCommand, 54}, {QXKeyboardCodeMac.Keypad8, 91},
  {QXKeyboardCodeMac.F5, 96}, {QXKeyboardCodeMac.F1, 122},
}
for i, pair in ipairs(expected) do
  assert(pair[1] == pair[2], "constant " .. i .. " is " .. tostring(pair[1]) .. ", expected " .. pair[2])
end

-- Bases: the metatable of a class table is its base's table; roots share
-- the runtime's common class.
local bases = {
  {QXAnimatable, QXObject}, {QXEventDispatcher, QXAnimatable}, {QXDisplayObject, QXEventDispatcher},
  {QXSprite, QXDisplayContainer}, {QXTween, QXAnimatable}, {QXData, QXObject},
  {QXMouseEvent, QXEvent}, {QXMainRole, QXRole}, {QXList, QXView}, {QXTerrainChunk, QXShape3D},
  {QXRenderTexture, QXSubTexture}, {QXVortexAffector, QXParticleAffector},
}
for i, pair in ipairs(bases) do
  assert(getmetatable(pair[1]) == pair[2], "base of class pair " .. i)
end
assert(getmetatable(QXObject) == getmetatable(QXEvent), "roots share the common class")
assert(getmetatable(QXObject) == getmetatable(QXKeyboardCode), "constant-only classes are roots too")

-- Collectors: only classes that have one carry it.
for _, cls in ipairs({QXObject, QXData, QXTween, QXObjectVector, QXFunction, QXSprite, QXPoint,
                      QXTweenProp, QXByteArray, QXStringVector, QXXML}) do
  assert(type(rawget(cls, ".collector")) == "function", "collector expected")
end
for _, cls in ipairs({QXAnimatable, QXEventDispatcher, QXEvent, QXScheduler, QXStage, QXSocket}) do
  assert(rawget(cls, ".collector") == nil, "no collector expected")
end

-- Objects find the members of every base; class tables hold their own.
local data = QXData()
assert(data.retain == QXObject.retain and data.setInt == QXData.setInt)
assert(rawget(QXData, "retain") == nil)
local tween = QXTween()
assert(tween.refresh == QXAnimatable.refresh and tween.addEventListener == nil)
data:delete()
tween:delete()

-- Members of the classes bound so far: function registrations (the call
-- form included; of overloads only the last stays in the table) and
-- variables, as the registration tables give them.
local function countMembers(cls)
  local functions, variables = 0, 0
  for k, v in pairs(cls) do
    if type(v) == "function" and k:sub(1, 2) ~= "__" and k ~= ".collector" then
      functions = functions + 1
    end
  end
  local getters = rawget(cls, ".get")
  if getters then
    for _ in pairs(getters) do variables = variables + 1 end
  end
  return functions, variables
end
local members = {
  {"QXObject", QXObject, 15, 1}, {"QXAnimatable", QXAnimatable, 3, 1},
  {"QXEventDispatcher", QXEventDispatcher, 7, 1}, {"QXData", QXData, 17, 1},
  {"QXObjectVector", QXObjectVector, 14, 1}, {"QXEvent", QXEvent, 7, 0},
  {"QXMouseEvent", QXMouseEvent, 12, 0}, {"QXTouchEvent", QXTouchEvent, 5, 0},
  {"QXKeyboardEvent", QXKeyboardEvent, 5, 0}, {"QXTween", QXTween, 9 - 2, 0},
  {"QXFunction", QXFunction, 4, 0}, {"QXScheduler", QXScheduler, 10, 0},
  {"QXTypeVector", QXTypeVector, 12, 0}, {"QXPointVector", QXPointVector, 12, 0},
  {"QXStringVector", QXStringVector, 12, 0}, {"QXTweenProp", QXTweenProp, 12, 0},
  {"QXByteArray", QXByteArray, 41, 0},
}
for _, row in ipairs(members) do
  local functions, variables = countMembers(row[2])
  assert(functions == row[3], row[1] .. " has " .. functions .. " functions, expected " .. row[3])
  assert(variables == row[4], row[1] .. " has " .. variables .. " variables, expected " .. row[4])
end
