-- A class table answers for its bases: every function, constant and
-- variable of every base of every class is reachable through the derived
-- class table, unless a nearer class has its own of that name.

local registry = debug.getregistry()
local common = registry["tolua_commonclass"]
local classes = {}
for name, value in pairs(_G) do
  if type(value) == "table" and registry[name] == value then classes[name] = value end
end

local function isMemberName(key)
  return type(key) == "string" and key:sub(1, 1) ~= "." and key:sub(1, 2) ~= "__"
end

-- Whether cls itself holds the name, as a member or a variable.
local function holds(cls, key)
  local getters = rawget(cls, ".get")
  return rawget(cls, key) ~= nil or (getters ~= nil and rawget(getters, key) ~= nil)
end

-- A variable read through a class table: its value, or its error text.
local function read(cls, key)
  local ok, value = pcall(function() return cls[key] end)
  return ok, value
end

local checked, derived = 0, 0
for name, cls in pairs(classes) do
  local base = getmetatable(cls)
  if base ~= common then derived = derived + 1 end
  local nearer = {cls}
  while base and base ~= common do
    for key, value in pairs(base) do
      if isMemberName(key) then
        local hidden = false
        for _, c in ipairs(nearer) do hidden = hidden or holds(c, key) end
        if not hidden then
          assert(rawequal(cls[key], value), name .. "." .. key .. " is not its base's")
          checked = checked + 1
        end
      end
    end
    for key in pairs(rawget(base, ".get") or {}) do
      local hidden = false
      for _, c in ipairs(nearer) do hidden = hidden or holds(c, key) end
      if not hidden then
        local okDerived, viaDerived = read(cls, key)
        local okBase, viaBase = read(base, key)
        assert(okDerived == okBase and rawequal(viaDerived, viaBase),
               name .. "." .. key .. " reads " .. tostring(viaDerived) .. ", its base " .. tostring(viaBase))
        checked = checked + 1
      end
    end
    nearer[#nearer + 1] = base
    base = getmetatable(base)
  end
end
assert(derived == 105, derived .. " classes with a base")
assert(checked > 3000, "only " .. checked .. " inherited names checked")

-- The cases that scripts write.
assert(QXMouseEvent.ENTER_FRAME == 2 and QXMouseEvent.CLICK == 103 and QXKeyboardEvent.COMPLETE == 7)
assert(QXImage.addChild == QXDisplayContainer.addChild and QXImage.setVisible == QXDisplayObject.setVisible)
assert(QXMainRole.retain == QXObject.retain, "five classes up")
assert(QXStage.setVisible ~= QXDisplayObject.setVisible, "the stage's own setVisible hides the display object's")
assert(QXTween.sType == QXAnimatable.sType, "a class without a type record shows its base's")
assert(QXImage.nothingOfThatName == nil and QXImage[1] == nil)
assert(QXGrabImage[".call"] == nil and QXGrabImage[".collector"] == nil, "the runtime's fields stay each class's own")

-- A static function through a subclass table is found and refuses that table.
local ok, message = pcall(function() return QXImage:TYPE("x") end)
assert(not ok and message:find("error in function 'TYPE'.\n     argument #1 is 'class QXImage'; 'QXObject' expected.", 1, true),
       tostring(message))
assert(QXObject:TYPE("QXImage") == QXImage.sType)

-- Variables of a base are set there through a derived class table too.
local before = QXAvatar.sLoadUsePack
QXRole.sLoadUsePack = not before
assert(QXAvatar.sLoadUsePack == not before and QXMainRole.sLoadUsePack == not before)
assert(rawget(QXRole, "sLoadUsePack") == nil, "the assignment stayed in the derived table")
QXMainRole.sLoadUsePack = before
assert(QXAvatar.sLoadUsePack == before)
-- A name no base knows becomes the class table's own.
QXRole.scriptHelper = 42
assert(rawget(QXRole, "scriptHelper") == 42 and QXAvatar.scriptHelper == nil and QXMainRole.scriptHelper == 42)
QXRole.scriptHelper = nil
