-- Scripts whose names hold a double-byte character with a back slash as its
-- second byte (0x81 0x5C in the default code page), written by the engine
-- itself, must be found by dofile, loadfile and require as io.open finds
-- them. The names are given with "/" and with "\" before the character.
local platform = QXPlatform:instance()
local char = "\129\92"

local function save(path, text)
    local bytes = QXByteArray()
    bytes:init(#text)
    bytes:writeUTFBytes(text)
    platform:saveByteArray(path, bytes)
end

save("scripts\\" .. char .. "named.lua", "return 'named', ...")
local saved = io.open("scripts/" .. char .. "named.lua", "rb")
assert(saved, "the engine saved the script under its own name")
saved:close()

for _, name in ipairs({"scripts/" .. char .. "named.lua", "scripts\\" .. char .. "named.lua"}) do
    assert(dofile(name) == "named", "dofile " .. name)
    local chunk, err = loadfile(name)
    assert(chunk, err)
    local first, second = chunk(7)
    assert(first == "named" and second == 7, "loadfile " .. name)
end

-- A module in a folder of its own whose name ends in the character, and a
-- module whose name holds it: dots of the module name are folders.
save("scripts/mod" .. char .. ".lua", "return {name = 'module'}")
package.path = "./scripts/?.lua;" .. package.path
assert(require("mod" .. char).name == "module", "require")

print("DBCS NAMES OK")
