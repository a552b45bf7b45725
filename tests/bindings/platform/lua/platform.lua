-- The platform's services from scripts: dates from the local clock, texts
-- through the code page, files of bytes and folders.

local platform = QXPlatform:instance()
assert(platform ~= nil and rawequal(platform, QXPlatform:instance()))

local today = os.date("*t")
local shell = io.popen("date +%Y%m%d")
local date = tonumber(shell:read("*l"))
shell:close()
assert(platform:getTimeDate(0) == date, platform:getTimeDate(0))
assert(platform:getTimeDate() == platform:getTimeDate(0), "days default to 0")
local week = platform:getTimeWeek(0)
assert(week == (today.wday - 1) * 1000 + today.yday - 1, week)
local tomorrow = os.date("*t", os.time() + 86400)
assert(platform:getTimeDate(1) == tomorrow.year * 10000 + tomorrow.month * 100 + tomorrow.day)
local time = platform:getTimeTime(0)
assert(time >= 0 and time <= 235959 and time % 100 < 60, time)

local first = platform:getSystemTime()
assert(first >= 0 and platform:getSystemTime() >= first)
assert(platform:getMemory() > 0)
assert(platform:convert(nil, true) == "")
assert(platform:convert(platform:convert("abc", true), false) == "abc")

-- Bytes saved to a file come back through io.
local folder = os.tmpname()
os.remove(folder)
assert(os.execute("mkdir " .. folder) == 0)
local bytes = QXByteArray()
bytes:init(3)
bytes:writeUTFBytes("xyz")
platform:saveByteArray(folder .. "/b.bin", bytes)
local file = assert(io.open(folder .. "/b.bin", "rb"))
assert(file:read("*a") == "xyz")
file:close()
platform:saveByteArray(folder .. "/b2.bin", nil)
assert(io.open(folder .. "/b2.bin", "rb") == nil, "no array, no file")
bytes:delete()

local list = platform:foreachDir(folder)
assert(list:size() == 1 and list:get(0) == "b.bin", list:get(0))
assert(rawequal(list, platform:foreachDir(folder)), "the shared list")
os.remove(folder .. "/b.bin")
os.remove(folder)

local xml = platform:createXML()
assert(xml ~= nil and not xml:hasElement())
xml:delete()

local ok, message = pcall(platform.getTimeDate, nil)
assert(not ok and message == "invalid 'self' in function 'getTimeDate'", message)
