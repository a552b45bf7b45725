-- A deleted object handed to a wrapper as an argument is refused with the
-- "[not deleted]" error, never read as a null pointer (a particle system's
-- saveXML wrote through it).
-- Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "known/deleted_argument",
  steps = {
    [[local system = QXParticleSystemRender:new()
local xml = QXPlatform:instance():createXML()
xml:init("root")
xml:delete()
local ok, err = pcall(system.saveXML, system, xml)
system:delete()
if ok or not tostring(err):find("[not deleted]", 1, true) then
  qxsweep.fail("saveXML took a deleted node: " .. tostring(err))
end]],
    [[local shape = QXShape:new()
local mask = QXShape:new()
mask:delete()
local ok, err = pcall(shape.setMask, shape, mask)
shape:delete()
if ok or not tostring(err):find("[not deleted]", 1, true) then
  qxsweep.fail("setMask took a deleted shape: " .. tostring(err))
end]],
    -- Every registered function with an object parameter, by the API
    -- records: a deleted value of the parameter's class is refused (the
    -- "[not deleted]" error where the name has one overload, an error where
    -- the runtime tries several), never run with a null pointer.
    [[local api = sweep.api
local function makerOf(class)
  for _, c in ipairs(api.order) do
    if c.byName.new and api.isA(c.path, class) and not api.never(c.path, "new") then
      local t = api.tableOf(c.path)
      local ok, v = pcall(t.new, t)
      if ok and api.classOf(v) then return v end
    end
  end
  return nil
end
local deleted, live = {}, {}
local function deletedOf(class)
  if deleted[class] == nil then
    local v = makerOf(class)
    if v and pcall(v.delete, v) and tolua.isnull(v) then deleted[class] = v else deleted[class] = false end
  end
  return deleted[class] or nil
end
local function liveOf(class)
  if live[class] == nil then live[class] = makerOf(class) or false end
  return live[class] or nil
end
local checked, wrong = 0, {}
for _, c in ipairs(api.order) do
  local t = api.tableOf(c.path)
  for _, name in ipairs(c.names) do
    local overloads = c.byName[name]
    for _, f in ipairs(overloads) do
      for at, p in ipairs(f.params) do
        if api.isClassType(p.type) and p.type ~= "QXFunction" and name ~= "delete" and
            not api.never(c.path, name) then
          local self = f.static and t or liveOf(c.path)
          local arg = deletedOf(p.type)
          local args, whole = {}, t and self and arg
          for k, q in ipairs(f.params) do
            if k == at then args[k] = arg
            elseif q.type == "integer" or q.type == "number" then args[k] = 0
            elseif q.type == "boolean" then args[k] = false
            elseif q.type == "string" then args[k] = ""
            elseif q.type == "QXFunction" then args[k] = QXFunction(function() end)
            elseif api.isClassType(q.type) then
              args[k] = liveOf(q.type)
              if not args[k] then whole = false end
            end
          end
          if whole then
            local ok, err = pcall(t[name], self, unpack(args, 1, #f.params))
            checked = checked + 1
            err = tostring(err)
            if ok or (#overloads == 1 and not err:find("[not deleted]", 1, true)) then
              wrong[#wrong + 1] = c.path .. "." .. name .. " #" .. (at + 1) .. ": " .. (ok and "ran" or err)
            end
          end
        end
      end
    end
  end
end
for _, v in pairs(live) do if v then pcall(function() v:delete() end) end end
qxsweep.mark("deleted-arguments " .. checked .. " checked, " .. #wrong .. " taken")
if checked == 0 then qxsweep.fail("no function with an object parameter was checked") end
if #wrong > 0 then qxsweep.fail("deleted arguments taken: " .. table.concat(wrong, "; ")) end]],
  },
}
