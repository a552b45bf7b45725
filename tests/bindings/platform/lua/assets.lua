-- The asset queue from scripts. The C++ side has given the queue two loader
-- slots and the bytes of "held.bin"; it checks the slots and the queued
-- request after this file has run.

local assets = QXAssets:instance()
assert(assets ~= nil and rawequal(assets, QXAssets:instance()))

-- Settings: booleans and the base url, process-wide.
assert(QXAssets.FOR_EDITOR == false and QXAssets.STEP_LOADED == true and QXAssets.RES_CACHE == true)
assert(QXAssets.DEBUGGER == false and QXAssets.RES_PUSH == false and QXAssets.ASSETS_URL == "")
QXAssets.FOR_EDITOR = true
assert(QXAssets.FOR_EDITOR == true)
QXAssets.FOR_EDITOR = nil
assert(QXAssets.FOR_EDITOR == false, "nil stores false")
assert(not pcall(function() QXAssets.FOR_EDITOR = 1 end))

-- Urls: with a base url, and without one.
local function pair(a, b) return tostring(a) .. "|" .. tostring(b) end
assert(pair(QXAssets:appendUrl("/a.png")) == "/a.png|/a.png")
assert(pair(QXAssets:adjustUrl("res/a.png")) == "res/a.png|res/a.png")
QXAssets.ASSETS_URL = "res"
assert(pair(QXAssets:appendUrl("/a.png")) == "res/a.png|/a.png")
assert(QXAssets:appendUrl("a.png") == "a.png")
assert(pair(QXAssets:adjustUrl("res/a.png")) == "/a.png|res/a.png")
assert(QXAssets:adjustUrl("ui/a.png") == "ui/a.png")
QXAssets.ASSETS_URL = nil
assert(QXAssets.ASSETS_URL == "" and QXAssets:appendUrl("/a.png") == "/a.png")

-- Loader slots only grow.
assets:setLoaderCount(4)
SLOTS_AFTER_4 = "set"
assets:setLoaderCount(3)
assets:setLoaderCount(-2)

-- Tables: exact urls, nil and the echo for what is not there.
local held, url = assets:getByteArray("held.bin")
assert(held ~= nil and url == "held.bin" and held:getLength() == 3)
assert(rawequal(held, assets:getByteArray("held.bin")))
assert(pair(assets:getByteArray("HELD.bin")) == "nil|HELD.bin", "urls compare byte for byte")
for _, getter in ipairs({"getMesh", "getSkeleton", "getConfigFile", "getAnimationSet", "getLineText", "getXML",
                         "getMap", "getTerrainObj", "getPackFile", "getTexture"}) do
  local got, echo = assets[getter](assets, "none.x")
  assert(got == nil and echo == "none.x", getter)
end
assert(pair(assets:setTextureAlias("", "btn")) == "|btn")
assert(pair(assets:setTextureAlias("ui/a.png", "btn")) == "ui/a.png|btn")
assert(QXAssets:DUMP(nil) == "", "the kind overload with an empty kind")
QXAssets:DUMP()

-- A load of held bytes completes before loadFile returns.
local seen = nil
assert(assets:loadFile("held.bin", QXFunction(function(bytes) seen = bytes end, "QXByteArray")) == "held.bin")
assert(rawequal(seen, held), tostring(seen))
-- Whatever class a listener names, the bytes arrive as bytes: a byte array
-- read as a texture or a matrix would be read past its end.
for _, as in ipairs({"QXTexture", "QXMatrix3D", "QXPoint", "QXObject"}) do
  local got = nil
  assets:loadFile("held.bin", QXFunction(function(bytes) got = bytes end, as))
  assert(rawequal(got, held) and tolua.type(got) == "QXByteArray" and got:getLength() == 3, as .. ": " .. tostring(got))
end
-- A new load is queued with its priority; a nil listener is no listener.
assert(assets:loadFile("queued.bin", QXFunction(function() end), 5) == "queued.bin")
local ok, message = pcall(assets.loadFile, assets, "x.bin", nil)
assert(not ok and message:find("argument #3 is 'nil'; '[no object]' expected", 1, true), message)
assert(pair(assets:loadTexture("", "")) == "|")
assert(assets:setUrlVersion("queued.bin", 3) == "queued.bin")
assert(assets:removeResource("held.bin") == "held.bin")
assert(assets:getByteArray("held.bin") == nil)
-- Only the queue held them: they go now, and the script value reads as gone.
ok, message = pcall(held.getLength, held)
assert(not ok and message == "invalid 'self' in function 'getLength'", tostring(message))
